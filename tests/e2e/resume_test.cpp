// The real program's session coming back: a killed program continues it at the next start
// without a scan and hears what was paid meanwhile; a store that is bad or refused leaves the
// QR code to sign in; the secrets stay in the store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "program/program.h"
#include "program/resume_session.h"
#include "e2e/program_under_test.h"
#include "session/stored_session.h"
#include "support/wait_until.h"
#include "text/reply_text.h"

namespace lanhe::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// No session bus: the secret store cannot answer, and the session goes to its file.
const std::string NO_BUS = "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus";

// Relies on XDG_STATE_HOME being set before main by the test environment; without it getenv would
// give a null pointer here. The programs the tests start inherit the variable, so a test and its
// programs see one and the same file, and what a test writes here is what the next program reads.
fs::path store_file() {
    return fs::path(std::getenv("XDG_STATE_HOME")) / "lanhe-monitor" / "session";
}

// A file that is missing or cannot be opened reads as an empty string, so callers can poll a file
// that is not there yet.
std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Uses lstat, so a symbolic link would show its own mode and not its target's. A failed call gives
// 0, which matches none of the modes expected below; the mask 07777 keeps the set-id and sticky
// bits, so the comparison is exact.
mode_t mode_of(const fs::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Takes the amount already in Chinese words: 6.60 is spoken as 六点六, without its last zero.
std::string spoken_receipt(const std::string& words) {
    return "微信收款到账" + words + "元，欢迎再次光临！";
}

// What the store holds now; nothing while it holds no whole session.
StoredSession kept_session() {
    // A store that does not parse becomes a default StoredSession and not a failure, so wait_until
    // can call this while the program is still writing.
    const auto read = read_stored_session(text_of(store_file()));
    return read.ok() ? read.value() : StoredSession{};
}

// Fixture for tests that run several programs one after another against one sandbox and one store
// file. The sandbox outlives each program, so its request log and latest uuid carry over between
// runs. That is why tests note `since` and `earlier` before a start and then look only for what is
// newer.
class Resume : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.ready()); }
    void TearDown() override { EXPECT_EQ(control().violation_count(), 0); }
    SandboxControl& control() { return sandbox.control(); }

    // Starts the program and signs it in with the phone; it then keeps its session.
    std::unique_ptr<ProgramProcess> start_signed_in() {
        // Waiting for a change, not merely for a uuid, matters on a second call in the same test:
        // the uuid of the earlier run is still there.
        const std::string earlier = control().latest_uuid();
        auto program = std::make_unique<ProgramProcess>(sandbox, std::vector{NO_BUS});
        EXPECT_TRUE(test::wait_until([&] { return control().latest_uuid() != earlier; }));
        EXPECT_TRUE(control().confirm("web", control().latest_uuid()));
        EXPECT_TRUE(control().wait_for_request("/synccheck", 10s));
        // A program killed before this file exists would leave nothing for the next one to resume.
        EXPECT_TRUE(test::wait_until([] { return fs::exists(store_file()); }));
        return program;
    }
    // SIGKILL cannot be caught, so the program gets no chance to save anything on its way out: the
    // store holds just what was written while it ran. Waiting for the exit keeps the old process
    // from overlapping with the next.
    void kill_program(ProgramProcess& program) {
        ::kill(program.pid(), SIGKILL);
        program.wait_for_exit(10s);
    }

    SandboxProcess sandbox{{.hold_ms = 3000, .demo = false, .extra_arguments = {}}};
};

TEST_F(Resume, AKilledProgramGoesOnWithoutAScanAndHearsWhatWasPaidMeanwhile) {
    auto first = start_signed_in();
    EXPECT_EQ(mode_of(store_file()), 0600u);
    EXPECT_EQ(mode_of(store_file().parent_path()), 0700u);
    // The reference for the wait below: the store must move on from this key once the receipt's
    // sync is done.
    const Text signed_in_key = kept_session().sync_key;
    ASSERT_FALSE(control().push_receipt(1, "3.00").empty());
    ASSERT_TRUE(control().wait_until_fetched());
    ASSERT_TRUE(test::wait_until([&] { return receipts_spoken(control()).size() == 1; }));
    // The key of the sync that brought the receipt is the one kept.
    ASSERT_TRUE(test::wait_until([&] { return kept_session().sync_key != signed_in_key; }));
    // Taken after the key has changed and before the kill, so it is the state the second program
    // must continue from.
    const StoredSession before = kept_session();
    kill_program(*first);

    // Paid while no program is running, so only the second one can announce it.
    ASSERT_FALSE(control().push_receipt(1, "6.60").empty());
    const long since = last_seq(control());
    const auto started = std::chrono::steady_clock::now();
    ProgramProcess second(sandbox, {NO_BUS});
    // Compares the whole list: if the 3.00 receipt of the first run were announced again, the
    // lists would differ and the wait would time out.
    ASSERT_TRUE(test::wait_until(
        [&] { return receipts_spoken(control(), since) == std::vector{spoken_receipt("六点六")}; },
        20s));
    const auto resumed_in = std::chrono::steady_clock::now() - started;
    // The time is printed for the reader and not checked; the limit is the 20 s of the wait above.
    std::cout << "resumed and announced in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(resumed_in).count()
              << " ms, requests:";
    for (const auto& request : control().requests(since)) std::cout << " " << request.path;
    std::cout << "\n";
    // The session's own tickets and the kept key, with no login at all.
    EXPECT_TRUE(control().requests_to("/cgi-bin/mmwebwx-bin/login", since).empty());
    EXPECT_TRUE(control().requests_to("/webwxinit", since).empty());
    const auto checks = control().requests_to("/synccheck", since);
    ASSERT_FALSE(checks.empty());
    // The first check must carry the kept key. Its separators are escaped in the query, so a key
    // "a|b" is looked for as "a%7Cb".
    EXPECT_NE(checks.front().query.find("synckey=" + replace_text(before.sync_key, "|", "%7C")),
              std::string::npos);
    const std::string log = text_of(second.folder() / "lanhe-monitor.log");
    EXPECT_NE(log.find("已恢复上次的登录（0 分钟前）"), std::string::npos) << log;
    // Once the program has fetched again, the count must still be one: this catches a receipt
    // announced twice.
    ASSERT_TRUE(control().wait_until_fetched());
    EXPECT_EQ(receipts_spoken(control(), since).size(), 1u);
    // Stopped before the search below, so the files no longer change while they are read.
    kill_program(second);
    // Every file the two runs wrote (configuration, sz.ini, logs, ledger, cache, state): the
    // session's secrets are in the store alone.
    const std::size_t auth = before.cookies.find("webwx_auth_ticket=") + 18;
    const std::string auth_ticket =
        before.cookies.substr(auth, before.cookies.find(';', auth) - auth);
    std::vector<fs::path> folders = {first->folder(), second.folder()};
    for (const char* name :
         {"XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        folders.emplace_back(std::getenv(name));
    int files = 0;
    for (const fs::path& folder : folders) {
        // With an error code, a folder that does not exist is passed over instead of throwing.
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
            if (!entry.is_regular_file() || entry.path() == store_file()) continue;
            ++files;
            const std::string content = text_of(entry.path());
            for (const std::string& secret :
                 {before.skey, before.wxsid, before.pass_ticket, auth_ticket}) {
                // An empty secret would be found at position 0 of every file; this stops with the
                // real cause instead.
                ASSERT_FALSE(secret.empty());
                EXPECT_EQ(content.find(secret), std::string::npos)
                    << entry.path() << " holds a secret";
            }
        }
    }
    // Keeps the search from passing because there was hardly anything to search.
    EXPECT_GT(files, 3);
}

// Each pass spoils the session in another way, starts a program that must fall back to the QR
// code, and signs in again. The store from that sign-in is what the next pass starts from.
TEST_F(Resume, ARefusedOrCorruptStoreLeavesTheQrCodeToSignIn) {
    auto first = start_signed_in();
    kill_program(*first);
    // Refused by the service, of a session it never knew, cut short.
    for (const std::string how : {"refused", "unknown", "corrupt"}) {
        const bool corrupt = how == "corrupt";
        if (corrupt) {
            std::ofstream(store_file(), std::ios::trunc) << "lanhe-session 1\nskey=a b\n";
        } else if (how == "unknown") {
            // Only the sid and the skey are replaced, so the store still reads as a whole session
            // and it is the service that turns it down.
            StoredSession other = kept_session();
            other.wxsid = "NoSuchSid0123456";
            other.skey = "@crypt_00000000_0000";
            std::ofstream(store_file(), std::ios::trunc) << write_stored_session(other);
        } else {
            // The store stays as it was; the session is ended on the service's side while no
            // program is running to notice.
            ASSERT_TRUE(control().disconnect(1101));
        }
        const long since = last_seq(control());
        const std::string earlier = control().latest_uuid();
        ProgramProcess again(sandbox, {NO_BUS});
        ASSERT_TRUE(test::wait_until([&] { return control().latest_uuid() != earlier; }));
        ASSERT_TRUE(control().confirm("web"));
        EXPECT_TRUE(control().wait_for_request("/webwxinit", 10s, since));
        const std::string log = text_of(again.folder() / "lanhe-monitor.log");
        // The unreadable store is expected to be removed, while the two readable ones must both be
        // answered with retcode 1101.
        EXPECT_NE(log.find(corrupt ? "it is removed" : "is refused (retcode 1101)"),
                  std::string::npos)
            << log;
        // The next pass needs a whole session here: "unknown" edits the one it reads.
        EXPECT_TRUE(test::wait_until([] { return kept_session().has_tickets(); }));
        kill_program(again);
    }
}

// The latest push login request and its uin, once one has come after `since`.
std::string push_uin(SandboxControl& control, long since) {
    const auto asked = control.requests_to("/webwxpushloginurl", since);
    if (asked.empty()) return {};
    const std::string& query = asked.back().query;
    // "uin=123" gives "123". A query of another form comes back whole, so a failed comparison
    // shows what was really sent.
    return query.rfind("uin=", 0) == 0 ? query.substr(4) : query;
}

// The uuid the sandbox gave the push login: the newest login that is not a QR code's.
std::string pushed_uuid(SandboxControl& control, long since) {
    // Takes the first poll after `since` that has tip=1. The ampersands on both sides make it
    // match a whole parameter, so tip=10 does not count.
    for (const auto& poll : control.requests_to("/cgi-bin/mmwebwx-bin/login", since))
        if (poll.query.find("&tip=1&") != std::string::npos) {
            // 5 is the length of "uuid=": from "uuid=abc&tip=1&r=2" this takes "abc".
            const std::size_t start = poll.query.find("uuid=") + 5;
            return poll.query.substr(start, poll.query.find('&', start) - start);
        }
    // Empty means no such poll so far, which serves both as the condition of a wait and as proof
    // that none was made.
    return {};
}

// Runs the same start twice, after a SIGTERM with exit code 0 and after a kill followed by a
// session ended by the service. In both the program must ask the phone for the same account and
// show a QR code as well.
TEST_F(Resume, AfterAQuitOrALostSessionThePhoneConfirmsBesideTheQrCode) {
    for (const bool quit : {true, false}) {
        auto first = start_signed_in();
        // Read while the program is signed in, so the later comparisons do not depend on what the
        // quit does to the store.
        const StoredSession signed_in = kept_session();
        if (quit) {
            ::kill(first->pid(), SIGTERM);
            EXPECT_EQ(first->wait_for_exit(10s), 0);
        } else {
            kill_program(*first);
            ASSERT_TRUE(control().disconnect(1101));
        }
        const long since = last_seq(control());
        const std::string earlier = control().latest_uuid();
        const auto started = std::chrono::steady_clock::now();
        ProgramProcess again(sandbox, {NO_BUS});
        ASSERT_TRUE(test::wait_until([&] { return !pushed_uuid(control(), since).empty(); }, 15s));
        EXPECT_EQ(push_uin(control(), since), signed_in.wxuin);
        // The QR code is there too.
        EXPECT_NE(control().latest_uuid(), earlier);
        const auto shown = control().requests(since);
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const LoggedRequest& request) {
            return request.path.rfind("/qrcode/", 0) == 0;
        }));
        // Confirms the pushed uuid by name; confirming the QR code's would sign in too, but would
        // not show that the phone's way works.
        ASSERT_TRUE(control().confirm("web", pushed_uuid(control(), since)));
        ASSERT_TRUE(control().wait_for_request("/webwxinit", 10s, since));
        ASSERT_TRUE(control().wait_for_request("/synccheck", 10s, since));
        std::cout << (quit ? "after a quit" : "after a lost session") << ": signed in by the phone "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - started)
                         .count()
                  << " ms after the start, requests:";
        for (const auto& request : control().requests(since)) std::cout << " " << request.path;
        std::cout << "\n";
        EXPECT_EQ(kept_session().wxuin, signed_in.wxuin);
        const std::string log = text_of(again.folder() / "lanhe-monitor.log");
        EXPECT_NE(log.find("已请求手机确认登录，也可扫描二维码"), std::string::npos) << log;
        EXPECT_NE(log.find("signed in with the phone's confirmation"), std::string::npos) << log;
        kill_program(again);
        // The next pass waits in start_signed_in for this file to appear; a leftover would end
        // that wait at once and give the new program a session to resume.
        fs::remove(store_file());
    }
}

TEST_F(Resume, ARefusedPushLeavesTheQrCodeAlone) {
    auto first = start_signed_in();
    ::kill(first->pid(), SIGTERM);
    EXPECT_EQ(first->wait_for_exit(10s), 0);
    // The refusal comes once with status 200 and once with 400; neither may hinder the scan. The
    // second pass starts from what the first pass's program left when it ended.
    for (const int status : {200, 400}) {
        ASSERT_EQ(control().call("POST", "/refuse_push", {{"status", status}}).is_object(), true);
        const long since = last_seq(control());
        const std::string earlier = control().latest_uuid();
        ProgramProcess again(sandbox, {NO_BUS});
        ASSERT_TRUE(test::wait_until([&] { return control().latest_uuid() != earlier; }));
        ASSERT_TRUE(control().wait_for_request("/webwxpushloginurl", 10s, since));
        ASSERT_TRUE(control().confirm("web"));
        ASSERT_TRUE(control().wait_for_request("/webwxinit", 10s, since));
        // Checked after /webwxinit, when the login is over, so a late poll for a pushed uuid would
        // have been seen. The single request below shows that a refused push is not tried again.
        EXPECT_EQ(pushed_uuid(control(), since), "");
        EXPECT_EQ(control().requests_to("/webwxpushloginurl", since).size(), 1u);
        ::kill(again.pid(), SIGTERM);
        EXPECT_EQ(again.wait_for_exit(10s), 0);
    }
}

TEST(ForgetAccount, NothingIsKeptAfterItNotEvenBySyncsThatFollow) {
    SandboxProcess sandbox({.hold_ms = 3000, .demo = false, .extra_arguments = {}});
    ASSERT_TRUE(sandbox.ready());
    // Runs inside the test process so that forget_account can be given the program's state
    // directly. It gets the store's own folder, so store_file() is the file it writes.
    InProcessProgram program(sandbox, {}, store_file().parent_path().string());
    ASSERT_TRUE(program.sign_in());
    ASSERT_TRUE(test::wait_until([] { return fs::exists(store_file()); }));
    forget_account(program.state());
    EXPECT_FALSE(fs::exists(store_file()));
    // A message makes the still signed-in program sync again, which is the moment a session could
    // be written back.
    ASSERT_TRUE(deliver(sandbox.control(), {{{"kind", "text"}, {"content", "hello"}}}));
    EXPECT_FALSE(fs::exists(store_file()));
    EXPECT_EQ(sandbox.control().violation_count(), 0);
}

}  // namespace
}  // namespace lanhe::testing
