// The desktop's secret store: GNOME Keyring on a session bus of the test's own
// (dbus-run-session), unlocked with a known password; and no store at all.
#include "app/keyring_secrets.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "session/session_store.h"
#include "support/file_text.h"
#include "support/live_session.h"
#include "support/process_group.h"
#include "support/qt_application.h"
#include "support/wait_until.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::read_file;

// A session bus with an unlocked keyring on it, for as long as the object lives.
class KeyringBus {
public:
    KeyringBus() {
        fs::create_directories(folder_);
        const std::string script =
            "printf lanhe-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
            "&& printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > \"$1\" && exec sleep 600";
        const std::string address = (folder_ / "address").string();
        pid_ = testing::spawn_process_group(
            {"dbus-run-session", "--", "sh", "-c", script, "sh", address});
    }
    ~KeyringBus() {
        testing::end_process_group(pid_);
        fs::remove_all(folder_);
    }
    // The bus's address, once the keyring is unlocked on it.
    std::string address() const {
        test::wait_until([&] { return !read_file(folder_ / "address").empty(); }, 10s);
        return read_file(folder_ / "address");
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
    const StoredSession session = testing::live_session();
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
    const auto written = keyring.write("x");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.code(), SessionError::store_silent);
    EXPECT_FALSE(written.error().empty());
}

}  // namespace
}  // namespace lanhe
