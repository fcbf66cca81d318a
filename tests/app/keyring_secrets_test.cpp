// The desktop's secret store: GNOME Keyring on a session bus of the test's own
// (dbus-run-session), unlocked with a known password; and no store at all.
#include "app/keyring_secrets.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "session/session_store.h"
#include "support/qt_application.h"
#include "support/wait_until.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A session bus with an unlocked keyring on it, for as long as the object lives.
class KeyringBus {
public:
    KeyringBus() {
        fs::create_directories(folder_);
        const std::string script =
            "printf lanhe-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
            "&& printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > \"$1\" && exec sleep 600";
        const std::string address = (folder_ / "address").string();
        std::vector<char*> argv{const_cast<char*>("dbus-run-session"),
                                const_cast<char*>("--"),
                                const_cast<char*>("sh"),
                                const_cast<char*>("-c"),
                                const_cast<char*>(script.c_str()),
                                const_cast<char*>("sh"),
                                const_cast<char*>(address.c_str()),
                                nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // ended as one group
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawnp(&pid_, "dbus-run-session", nullptr, &attributes, argv.data(), environ) !=
            0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
    }
    ~KeyringBus() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(folder_);
    }
    // The bus's address, once the keyring is unlocked on it.
    std::string address() const {
        test::wait_until([&] { return !file_text(folder_ / "address").empty(); }, 10s);
        return file_text(folder_ / "address");
    }

private:
    fs::path folder_ = fs::temp_directory_path() / ("lanhe-keyring-" + std::to_string(::getpid()));
    pid_t pid_ = -1;
};

TEST(KeyringSecrets, TheSessionGoesToTheKeyringAndNoFile) {
    KeyringBus bus;
    const std::string address = bus.address();
    ASSERT_FALSE(address.empty());
    // Before the program's first use of the session bus, which Qt then keeps.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    testing::qt_application();
    KeyringSecrets keyring(10s);
    const fs::path folder = fs::path(std::getenv("XDG_STATE_HOME")) / "lanhe-keyring-test";
    Log log;
    SessionStore store(folder.string(), &keyring, log);
    StoredSession session{.cookies = "wxuin=42; webwx_auth_ticket=CIsBEN",
                          .skey = "@crypt_ab12",
                          .wxsid = "Sid+/=x",
                          .wxuin = "42",
                          .pass_ticket = "p%2B",
                          .device_id = "e123456789012345",
                          .session_host = "wx.qq.com",
                          .push_host = "webpush.wx.qq.com",
                          .sync_key = "1_100",
                          .user_name = "@a1",
                          .nick_name = "shop",
                          .saved_at = 1766300000};
    store.save(session);
    EXPECT_FALSE(fs::exists(folder / STORED_SESSION_FILE));
    const auto kept = keyring.read();
    ASSERT_TRUE(kept.ok()) << kept.error();
    ASSERT_TRUE(kept.value());
    EXPECT_EQ(*kept.value(), write_stored_session(session));
    const auto read = SessionStore(folder.string(), &keyring, log).load(1766300060, 12);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->skey, "@crypt_ab12");
    store.forget();
    const auto gone = keyring.read();
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(gone.value());
}

TEST(KeyringSecrets, WithoutABusThereIsNoStore) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lanhe-bus", 1);
    testing::qt_application();
    KeyringSecrets keyring;
    EXPECT_FALSE(keyring.read().ok());
    EXPECT_FALSE(keyring.write("x"));
}

}  // namespace
}  // namespace lanhe
