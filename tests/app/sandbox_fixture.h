#pragma once
// The program's window, tray and program-wide state against the sandbox, in this test
// process, with the current directory and the temporary folder in a folder of the test's own.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main_window.h"
#include "platform/config.h"
#include "program_state.h"
#include "support/qt_application.h"
#include "qt_window_view.h"
#include "support/sandbox_process.h"
#include "tray.h"
#include "http/http_settings.h"
#include "voice/speech_cache.h"
#include "voice/voice_setup.h"

namespace lanhe::testing {

// A query value as the sandbox logged it, percent-decoding undone.
inline std::string percent_decoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return out;
}

class SandboxProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qt_application();
        char pattern[] = "/tmp/lanhe-app-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        previous_tmpdir_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", folder_.c_str(), 1);  // a speech cache of the test's own
        previous_folder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);

        SandboxOptions options;
        options.hold_ms = 1000;
        sandbox_ = std::make_unique<SandboxProcess>(options);
        ASSERT_TRUE(sandbox_->ready());
        std::ostringstream errors;
        config_ = load_config(sandbox_->config_path(), errors);
        set_ca_file(config_.network.ca_file);
        setup_voice(config_.hosts, config_.speech, nullptr);

        globals.session = std::make_unique<WxSession>(
            config_.hosts, [](const Text& phrase) { speak_text(phrase); });
        globals.timings.greeting_pause = std::chrono::milliseconds(300);
        globals.timings.poll_retry_first = std::chrono::milliseconds(50);
        globals.timings.poll_retry_max = std::chrono::milliseconds(200);
        globals.start_monitor_thread = [this] { ++monitor_threads_; };
        window_ = std::make_unique<MainWindow>();
        tray_ = std::make_unique<Tray>(*window_, [] {});
        view_ = std::make_unique<QtWindowView>(*window_, *tray_);
        globals.window = view_.get();
    }

    void TearDown() override
    {
        // The threads that were started have ended by now; what they used is put back.
        globals.window = nullptr;
        globals.start_monitor_thread = nullptr;
        globals.is_quitting = 0;
        globals.login_finished = false;
        globals.workers_started = false;
        globals.login_uuid.clear();
        globals.login_cookies.clear();
        globals.avatar_image.clear();
        globals.timings = ProgramTimings{};
        globals.session.reset();
        view_.reset();
        tray_.reset();
        window_.reset();
        setup_voice({}, {}, nullptr);
        set_ca_file({});
        sandbox_.reset();
        std::filesystem::current_path(previous_folder_);
        ::setenv("TMPDIR", previous_tmpdir_.c_str(), 1);
        if (previous_tmpdir_.empty()) {
            ::unsetenv("TMPDIR");
        }
        std::filesystem::remove_all(folder_);
    }

    SandboxControl& control() { return sandbox_->control(); }

    // Requests to a path ending so whose decoded query holds `utf8`.
    std::vector<LoggedRequest> requests_saying(const std::string& path_end,
                                               const std::string& utf8)
    {
        std::vector<LoggedRequest> found;
        for (const LoggedRequest& request : control().requests_to(path_end)) {
            if (percent_decoded(request.query).find(utf8) != std::string::npos) {
                found.push_back(request);
            }
        }
        return found;
    }
    // Spoken phrases go to the translator's speech address, announcements to the synthesis.
    std::vector<LoggedRequest> phrase_requests(const std::string& utf8)
    {
        return requests_saying("/Speak", utf8);
    }
    std::vector<LoggedRequest> announcement_requests(const std::string& utf8)
    {
        return requests_saying("/text2audio", "tex=" + utf8);
    }

    std::filesystem::path folder_;
    std::filesystem::path previous_folder_;
    std::string previous_tmpdir_;
    std::unique_ptr<SandboxProcess> sandbox_;
    Config config_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<QtWindowView> view_;
    std::atomic<int> monitor_threads_{0};
};

}  // namespace lanhe::testing
