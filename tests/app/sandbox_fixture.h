#pragma once
// The program's window, tray and program-wide state against the sandbox, in this test
// process, with sz.ini and the voice's temporary folder in a folder of the test's own.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert_image.h"
#include "main_window.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "program/program.h"
#include "qt_window_view.h"
#include "program/settings_file.h"
#include "support/qt_application.h"
#include "support/recording_clock.h"
#include "support/sandbox_process.h"
#include "text/encoding.h"
#include "tray.h"

namespace lanhe::testing {

// A query value as the sandbox logged it, percent-decoding undone.
inline std::string percent_decoded(const std::string& text) {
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
    static constexpr std::chrono::milliseconds GREETING_PAUSE{300};

    void SetUp() override {
        qt_application();
        char pattern[] = "/tmp/lanhe-app-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;

        SandboxOptions options;
        options.hold_ms = 1000;
        sandbox_ = std::make_unique<SandboxProcess>(options);
        ASSERT_TRUE(sandbox_->ready());
        std::ostringstream errors;
        config_ = load_config(sandbox_->config_path(), errors);
        ProgramTimings timings;
        timings.greeting_pause = GREETING_PAUSE;
        timings.poll_retry_first = std::chrono::milliseconds(50);
        timings.poll_retry_max = std::chrono::milliseconds(200);
        window_ = std::make_unique<MainWindow>();
        tray_ = std::make_unique<Tray>(*window_, [] {});
        view_ = std::make_unique<QtWindowView>(*window_, *tray_);
        program_ = make_program(config_, timings);
    }

    static Bytes jpeg_of(const Bytes& picture) {
        Bytes jpeg;
        return convert_image(picture, IMAGE_JPEG, jpeg) ? jpeg : Bytes();
    }

    // The program on the fixture's folder and window; the monitor thread only counted.
    std::unique_ptr<Program> make_program(const Config& config, ProgramTimings timings) {
        const Text folder = gbk(folder_.string() + "/");
        return std::make_unique<Program>(
            config,
            ProgramParts{.settings_file = folder + SETTINGS_FILE,
                         .temp_folder = folder,
                         .timings = timings,
                         .window = view_.get(),
                         .to_jpeg = jpeg_of,
                         .monitor_thread = [this] { ++monitor_threads_; }},
            clock_);
    }

    // The login thread has ended, and the start-up before it.
    bool login_ends() {
        return process_events_until([&] { return !program_->workers_busy(); });
    }

    // sz.ini of the program under test.
    std::filesystem::path settings_path() const { return folder_ / "sz.ini"; }

    void TearDown() override {
        // The threads that were started have ended by now; what they used is put back.
        program_.reset();
        view_.reset();
        tray_.reset();
        window_.reset();
        sandbox_.reset();
        std::filesystem::remove_all(folder_);
    }

    SandboxControl& control() { return sandbox_->control(); }

    // Requests to a path ending so whose decoded query holds `utf8`.
    std::vector<LoggedRequest> requests_saying(const std::string& path_end,
                                               const std::string& utf8) {
        std::vector<LoggedRequest> found;
        for (const LoggedRequest& request : control().requests_to(path_end)) {
            if (percent_decoded(request.query).find(utf8) != std::string::npos) {
                found.push_back(request);
            }
        }
        return found;
    }
    // Spoken phrases go to the translator's speech address, announcements to the synthesis.
    std::vector<LoggedRequest> phrase_requests(const std::string& utf8) {
        return requests_saying("/Speak", utf8);
    }
    std::vector<LoggedRequest> announcement_requests(const std::string& utf8) {
        return requests_saying("/text2audio", "tex=" + utf8);
    }

    std::filesystem::path folder_;
    std::unique_ptr<SandboxProcess> sandbox_;
    Config config_;
    RecordingClock clock_;
    std::unique_ptr<Program> program_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<QtWindowView> view_;
    std::atomic<int> monitor_threads_{0};
};

}  // namespace lanhe::testing
