// The sandbox starts, writes its files, and every host answers over its own CA.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "mini_client.h"
#include "support/file_text.h"
#include "support/sandbox_process.h"
#include "support/wait_until.h"

namespace lanhe::testing {
namespace {

// Runs a command and gives what it wrote to standard output.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
    return output;
}

TEST(SandboxStart, IsReadyWithItsFiles) {
    SandboxProcess sandbox;
    ASSERT_TRUE(sandbox.ready());

    EXPECT_NE(read_file(sandbox.ca_path()).find("-----BEGIN CERTIFICATE-----"), std::string::npos);
    const std::string config = read_file(sandbox.config_path());
    for (const char* name :
         {"web", "web_secondary", "login", "qr", "push", "push_secondary", "speech_token",
          "speech_synthesis", "speech_free", "speech_translator"}) {
        ASSERT_FALSE(sandbox.host(name).empty()) << name;
        EXPECT_EQ(sandbox.host(name).rfind("127.0.0.1:", 0), 0u) << name;
        EXPECT_NE(config.find(std::string("\n") + name + " = " + sandbox.host(name) + "\n"),
                  std::string::npos)
            << name;
    }
    EXPECT_NE(config.find("client_id = " + sandbox.client_id() + "\n"), std::string::npos);
    EXPECT_NE(config.find("client_secret = " + sandbox.client_secret() + "\n"), std::string::npos);
    EXPECT_NE(config.find("translator_appid = " + sandbox.translator_appid() + "\n"),
              std::string::npos);
    EXPECT_NE(config.find("ca_file = " + sandbox.ca_path() + "\n"), std::string::npos);
    EXPECT_EQ(sandbox.client_id().size(), 24u);
    EXPECT_EQ(sandbox.client_secret().size(), 32u);
    EXPECT_EQ(sandbox.translator_appid().size(), 40u);
}

TEST(SandboxStart, CurlWithTheCaFileReachesEveryHost) {
    SandboxProcess sandbox;
    ASSERT_TRUE(sandbox.ready());
    for (const auto& [name, address] : sandbox.hosts()) {
        const std::string scheme = name == "speech_free" ? "http://" : "https://";
        const std::string status = run("curl -s -o /dev/null -w '%{http_code}' --cacert '" +
                                       sandbox.ca_path() + "' " + scheme + address + "/");
        // Every host answers; only the web hosts have a page at "/".
        EXPECT_EQ(status, name == "web" || name == "web_secondary" ? "200" : "404") << name;
    }
    // Without the CA the certificate is refused.
    EXPECT_EQ(run("curl -s -o /dev/null -w '%{http_code}' https://" + sandbox.host("web") + "/"),
              "000");
}

TEST(SandboxStart, StopsCleanlyOnSigterm) {
    SandboxProcess sandbox;
    ASSERT_TRUE(sandbox.ready());
    MiniClient client(sandbox);
    EXPECT_EQ(client.fetch("GET", "web", "/").status, 200);
    EXPECT_TRUE(sandbox.stop());
}

TEST(SandboxStart, EndsWhenItsStarterGoes) {
    char folder[] = "/tmp/lanhe-sandbox-watch-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string state = folder;
    // The sandbox watches its standard input: the write end is ours until pclose.
    FILE* starter = popen((std::string(LANHE_BINARY_DIR "/tools/sandbox/lanhe-sandbox --state ") +
                           state + " --watch-fd 0 2>/dev/null")
                              .c_str(),
                          "w");
    ASSERT_NE(starter, nullptr);
    EXPECT_TRUE(test::wait_until([&] { return std::filesystem::exists(state + "/ready"); }));
    // pclose closes the watched end and returns once the sandbox has ended, which nothing but
    // its starter's going makes it do.
    EXPECT_EQ(pclose(starter), 0);
    std::filesystem::remove_all(state);
}

TEST(SandboxStart, RefusesABadCommandLine) {
    EXPECT_NE(run(LANHE_BINARY_DIR "/tools/sandbox/lanhe-sandbox --hold-ms x 2>&1; echo \" rc=$?\"")
                  .find("rc=2"),
              std::string::npos);
}

}  // namespace
}  // namespace lanhe::testing
