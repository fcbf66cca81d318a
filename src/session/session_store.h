#pragma once
// Where the stored session is kept: the desktop's secret store when one answers, else a file
// that only this user may read, in a folder that only this user may enter. Never anywhere
// else: not the configuration, the log, the ledger or the temporary folder.
#include <mutex>
#include <optional>
#include <string>

#include "platform/log.h"
#include "session/stored_session.h"
#include "text/types.h"

namespace lanhe {

// A kept text, nothing when none is kept, or why it could not be read.
using KeptText = Outcome<std::optional<Text>, SessionError>;

// A store of one secret text, kept apart from files (the desktop's keyring). Any thread may
// call it; each call waits for the answer.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The kept text, nothing when none is kept; a failure (`store_silent`) when the store
    // does not answer.
    virtual KeptText read() = 0;
    // A failure (`store_silent`), saying why, when the store does not answer or take it.
    virtual Done<SessionError> write(const Text& text) = 0;
    virtual void remove() = 0;
};

// The name of the file in the state folder.
inline constexpr const char* STORED_SESSION_FILE = "session";

// One kept session, read at start and written after every sign-in and sync. Any thread may
// use it.
class SessionStore {
public:
    // `folder` is the state folder (file-system encoding), made 0700 when missing; `secrets`,
    // when given, must outlive the store; so must `log`.
    SessionStore(std::string folder, SecretStore* secrets, Log& log);

    // How a save stands to the ones before and after it.
    enum class Keep {
        update,   // a sync moved the key on: ignored once the session has ended or is forgotten
        sign_in,  // a new sign-in: kept whatever came before
        last,     // the session ended: kept, and the updates that still come are ignored
    };
    // Keeps `stored`, unless it is what was kept last.
    void save(const StoredSession& stored, Keep how = Keep::update);
    // The session kept, when there is one that is whole and no older than `resume_hours` at
    // `now` (Unix seconds); one that is not is removed, with a log line saying why. None at
    // all when `resume_hours` is 0.
    std::optional<StoredSession> load(std::int64_t now, int resume_hours);
    // The session ended (a quit, a loss): of what was kept last only the push part stays, and
    // the updates that still come are ignored. Needs nothing of the session itself, which
    // another thread may hold in a sync check.
    void end_session();
    // Removes everything kept; updates of the running session are ignored from now on.
    void forget();

    const std::string& file() const { return file_; }

private:
    KeptText read_kept();
    Done<SessionError> write_file(const Text& text);
    void write(const Text& text);
    void remove_all();

    std::string folder_;
    std::string file_;
    SecretStore* secrets_;
    Log& log_;
    std::mutex lock_;
    Text last_written_;
    // Once the secret store has failed to answer, the file is used for the rest of the run:
    // asking it again at every sync would hold up the monitor.
    bool secrets_failed_ = false;
    bool told_unencrypted_ = false;
    bool sealed_ = false;
};

}  // namespace lanhe
