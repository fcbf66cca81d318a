// What a screen reader hears of the real program on a desktop of the test's own: the status
// line (标签4), the label (标签1) and the picture box (图片框1) read through AT-SPI while the
// sandbox plays the login, a receipt, a refused speech key, a lost session, a network that is
// down at start and comes back, and a server that is not trusted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/accessible_desktop.h"
#include "support/delay_proxy.h"
#include "support/program_process.h"
#include "support/sandbox_process.h"
#include "support/test_ca.h"

namespace lanhe::testing {
namespace {

using namespace std::chrono_literals;
using Read = std::map<std::string, std::string>;

// What a read may wait for the expected text.
constexpr std::chrono::seconds READ_LIMIT{20};

// The sandbox's configuration with each "KEY = value" line of `changes` put in place of the
// line of that key, written beside it.
std::string changed_config(const SandboxProcess& sandbox,
                           const std::map<std::string, std::string>& changes) {
    std::ifstream in(sandbox.config_path());
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        const std::string key = line.substr(0, line.find(" = "));
        const auto change = changes.find(key);
        out << (change == changes.end() ? line : key + " = " + change->second) << '\n';
    }
    const std::string path = sandbox.state_dir() + "/changed.ini";
    std::ofstream(path) << out.str();
    return path;
}

class AccessibleStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        SandboxOptions options;
        options.hold_ms = 1000;
        sandbox_ = std::make_unique<SandboxProcess>(options);
        ASSERT_TRUE(sandbox_->ready());
        ASSERT_TRUE(desktop_.ready());
    }

    // The program on the desktop with `config`, the lost session's warning long enough to
    // be read.
    void start_program(const std::string& config) {
        std::vector<std::string> settings = desktop_.environment();
        settings.push_back("LANHE_CONFIG=" + config);
        settings.push_back("LANHE_RESTART_WAIT_MS=60000");
        program_ = std::make_unique<ProgramProcess>(*sandbox_, settings);
        ASSERT_TRUE(program_->started());
    }

    // Reads until every control named in `expected` describes itself with its part.
    void expect_read(const Read& expected) {
        const Read read = desktop_.read(program_->pid(), expected, READ_LIMIT);
        for (const auto& [name, part] : expected) {
            const auto found = read.find(name);
            ASSERT_NE(found, read.end()) << name << ": the reader said nothing";
            EXPECT_TRUE(found->second.find(part) != std::string::npos)
                << name << " reads \"" << found->second << "\", not \"" << part << "\"";
        }
    }

    SandboxControl& control() { return sandbox_->control(); }

    AccessibleDesktop desktop_;
    std::unique_ptr<SandboxProcess> sandbox_;
    std::unique_ptr<ProgramProcess> program_;
};

TEST_F(AccessibleStatusTest, TheLoginAReceiptARefusedSpeechKeyAndALostSession) {
    start_program(changed_config(*sandbox_, {{"client_secret", "wrong"}}));
    expect_read({{"标签4", "请用手机微信扫描二维码登录"}, {"标签1", "暂无收款信息"}});
    ASSERT_TRUE(control().scan());
    expect_read({{"标签4", "已扫描，请在手机上确认登录"}});
    ASSERT_TRUE(control().confirm());
    expect_read({{"标签4", "正在监控收款（自 "}});
    ASSERT_FALSE(control().push_receipt(1, "12.50").empty());
    expect_read({{"标签1", "12.50"}, {"标签4", "语音服务拒绝（密钥无效），改用本机语音"}});
    ASSERT_TRUE(control().disconnect());
    expect_read({{"标签4", "微信掉线，收款未在监控，正在重启…"}});
}

// The login's hosts through proxies that are taken away at first: nothing listens there.
TEST_F(AccessibleStatusTest, ANetworkDownAtStartAndBack) {
    std::map<std::string, int> ports;
    std::map<std::string, std::string> addresses;
    nlohmann::json hosts;
    for (const char* name : {"web", "login", "qr"}) {
        const std::string target = sandbox_->host(name);
        DelayProxy proxy("127.0.0.1", std::stoi(target.substr(target.find(':') + 1)), 0ms);
        ASSERT_TRUE(proxy.ready());
        ports[name] = proxy.port();
        addresses[name] = proxy.address();
        hosts[name] = proxy.address();
    }
    ASSERT_FALSE(control().call("POST", "/hosts", {{"hosts", hosts}}).is_null());
    start_program(changed_config(*sandbox_, addresses));
    expect_read({{"标签4", "网络不通（无法连接）"}, {"图片框1", "秒后重试"}});

    std::vector<std::unique_ptr<DelayProxy>> back;
    for (const char* name : {"web", "login", "qr"}) {
        const std::string target = sandbox_->host(name);
        back.push_back(std::make_unique<DelayProxy>(
            "127.0.0.1", std::stoi(target.substr(target.find(':') + 1)), 0ms, ports[name]));
        ASSERT_TRUE(back.back()->ready()) << name;
    }
    expect_read({{"标签4", "请用手机微信扫描二维码登录"}});
}

// Certificates checked against another CA than the sandbox's.
TEST_F(AccessibleStatusTest, AServerThatIsNotTrusted) {
    start_program(changed_config(*sandbox_, {{"ca_file", test::TestCa::instance().ca_file()}}));
    expect_read({{"标签4", "网络不通（安全连接（TLS）失败）"}, {"图片框1", "安全连接（TLS）失败"}});
}

}  // namespace
}  // namespace lanhe::testing
