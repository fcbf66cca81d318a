// Where the stored session goes: the secret store when it answers, else a file of this user's
// alone; what is read back, and what is removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "session/session_store.h"
#include "support/live_session.h"
#include "support/temp_config.h"

namespace lanhe::testing {
namespace {

// Runs SessionStore against a secret store in memory, one that refuses, or none at all, and looks
// at the outcome from outside: the kept text, the file's mode and the log. What was saved is
// mostly read back through a new SessionStore, so that nothing remembered by the saving object can
// satisfy the check. Ages are reckoned from this fixed time, which load takes as an argument, so
// the tests do not depend on the real clock.
constexpr std::int64_t NOW = 1766300000;

// A secret store held in memory, which can stop answering.
class MemorySecrets final : public SecretStore {
public:
    // Silence is a failure, whereas a store that answers but holds nothing gives success with an
    // empty optional.
    KeptText read() override {
        if (!answers) return KeptText::failure(SessionError::store_silent, "no answer");
        return KeptText::success(kept);
    }
    Done<SessionError> write(const Text& text) override {
        // Counted before the refusal, so writes tells how often the store was asked, not how often
        // it kept something.
        ++writes;
        if (!answers) return Done<SessionError>::failure(SessionError::store_silent, "locked");
        kept = text;
        return Done<SessionError>::done();
    }
    void remove() override { kept.reset(); }

    bool answers = true;
    std::optional<Text> kept;
    int writes = 0;
};

// The fixture's members are initialised in the order they are declared, and log_file is derived
// from config, so config must stay ahead of it.
class Store : public ::testing::Test {
protected:
    std::string folder() const {
        return (std::filesystem::path(config.path()).parent_path() / "state" / "lanhe-monitor")
            .string();
    }
    std::string file() const { return folder() + "/" + STORED_SESSION_FILE; }
    mode_t mode_of(const std::string& path) const {
        struct stat info {};
        // lstat looks at a link itself, not at its target, so a link left behind is still seen. A
        // path that is missing gives 0, which file_exists relies on.
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    bool file_exists() const { return mode_of(file()) != 0; }
    std::string log_text() const {
        std::ifstream in(log_file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void SetUp() override { log.open(log_file); }

    TempConfigFile config;
    std::string log_file = std::filesystem::path(config.path()).parent_path() / "log";
    Log log;
    MemorySecrets secrets;
};

TEST_F(Store, KeepsTheSessionInTheSecretStoreAndNoFile) {
    SessionStore store(folder(), &secrets, log);
    store.save(live_session());
    ASSERT_TRUE(secrets.kept);
    EXPECT_FALSE(file_exists());
    const auto read = SessionStore(folder(), &secrets, log).load(NOW + 60, 12);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->skey, "@crypt_ab12");
    EXPECT_EQ(read->sync_key, "1_100");
}

TEST_F(Store, WithoutASecretStoreKeepsAPrivateFileAndSaysSoOnce) {
    secrets.answers = false;
    SessionStore store(folder(), &secrets, log);
    store.save(live_session());
    StoredSession later = live_session();
    later.sync_key = "1_101";
    store.save(later);
    // After the first refusal the second save goes straight to the file, although its sync key
    // differs.
    EXPECT_EQ(secrets.writes, 1);  // not asked again at every sync
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(mode_of(folder()), 0700u);
    const std::string log_now = log_text();
    EXPECT_NE(log_now.find("kept unencrypted"), std::string::npos);
    // The first and the last place found are the same, so the line was logged once for two saves.
    EXPECT_EQ(log_now.find("kept unencrypted"), log_now.rfind("kept unencrypted"));
    EXPECT_NE(log_now.find("does not keep the session: locked"), std::string::npos);
    EXPECT_EQ(log_now.find("@crypt_ab12"), std::string::npos);
    // Without a secret store the session can only come from the file, and it must be the later of
    // the two saved.
    const auto read = SessionStore(folder(), nullptr, log).load(NOW, 12);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sync_key, "1_101");
}

TEST_F(Store, AnUnchangedSessionIsNotWrittenAgain) {
    SessionStore store(folder(), &secrets, log);
    store.save(live_session());
    store.save(live_session());
    EXPECT_EQ(secrets.writes, 1);
}

// The limit is inclusive: at 12 hours, 43200 seconds, a session still loads, and at 43201 it does
// not. Zero hours refuses even one a minute old, and a time an hour ahead of the clock is refused
// as well. Each refusal by load also deletes the file.
TEST_F(Store, AnOldSessionOrNoResumingRemovesIt) {
    const struct {
        std::int64_t saved_at;
        int resume_hours;
    } cases[] = {{NOW - 12 * 3600 - 1, 12}, {NOW - 60, 0}, {NOW + 3600, 12}};
    for (const auto& c : cases) {
        SessionStore store(folder(), nullptr, log);
        store.save(live_session(c.saved_at));
        ASSERT_TRUE(file_exists());
        EXPECT_FALSE(store.load(NOW, c.resume_hours)) << c.saved_at << " " << c.resume_hours;
        EXPECT_FALSE(file_exists());
    }
    SessionStore store(folder(), nullptr, log);
    store.save(live_session(NOW - 12 * 3600));
    EXPECT_TRUE(store.load(NOW, 12));
}

TEST_F(Store, ABadFileIsRemovedWithALogLine) {
    // Private but malformed, so only the content can be the reason for refusal. The temporary
    // stream closes at the end of its statement, before the mode is set.
    const auto corrupt = [this] {
        std::ofstream(file()) << "lanhe-session 1\nskey=a b\n";
        ::chmod(file().c_str(), 0600);
    };
    // The reverse case: a well-formed session whose mode lets others read it.
    const auto readable = [this] {
        std::ofstream(file()) << write_stored_session(live_session());
        ::chmod(file().c_str(), 0644);
    };
    // The target is both well formed and private, which leaves the link as the only thing to
    // object to.
    const auto link = [this] {
        const std::string target = folder() + "/elsewhere";
        std::ofstream(target) << write_stored_session(live_session());
        ::chmod(target.c_str(), 0600);
        ::symlink(target.c_str(), file().c_str());
    };
    for (const auto& make_bad : {std::function<void()>(corrupt), std::function<void()>(readable),
                                 std::function<void()>(link)}) {
        // Saving first creates the folder; the file is then unlinked because symlink fails on a
        // name that exists.
        SessionStore(folder(), nullptr, log).save(live_session());
        ::unlink(file().c_str());
        make_bad();
        EXPECT_FALSE(SessionStore(folder(), nullptr, log).load(NOW, 12));
        // Zero means that nothing is left under this name, not even a dangling link.
        EXPECT_EQ(mode_of(file()), 0u);
    }
    EXPECT_NE(log_text().find("may be read by others"), std::string::npos);
    EXPECT_NE(log_text().find("is a link"), std::string::npos);
}

TEST_F(Store, AnEndedSessionKeepsItsPushPartAndNoLaterUpdate) {
    SessionStore store(folder(), nullptr, log);
    store.save(live_session());
    // From here the store keeps only the push part and ignores ordinary saves: the "1_101" saved
    // next must not bring back the sync key or the tickets. Only a save marked sign_in lifts this.
    store.end_session();
    StoredSession later = live_session();
    later.sync_key = "1_101";
    store.save(later);  // a sync that was under way
    const auto read = SessionStore(folder(), nullptr, log).load(NOW, 12);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->has_tickets());
    EXPECT_EQ(read->wxuin, "42");
    EXPECT_EQ(read->cookies, "wxuin=42; webwx_auth_ticket=CIsBEN");
    EXPECT_EQ(read->sync_key, "");
    store.save(live_session(), SessionStore::Keep::sign_in);
    EXPECT_TRUE(SessionStore(folder(), nullptr, log).load(NOW, 12)->has_tickets());
}

TEST_F(Store, ForgetRemovesBoth) {
    SessionStore store(folder(), &secrets, log);
    store.save(live_session());
    secrets.answers = false;
    // A second store is needed, since the first would skip an unchanged session. With the secrets
    // refusing, this one writes the file, so that both places hold a session when forget is
    // called.
    SessionStore fallback(folder(), &secrets, log);
    fallback.save(live_session());
    secrets.answers = true;
    SessionStore(folder(), &secrets, log).forget();
    EXPECT_FALSE(secrets.kept);
    EXPECT_FALSE(file_exists());
}

}  // namespace
}  // namespace lanhe::testing
