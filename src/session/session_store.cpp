/*
 * Keeps the text of one session in the secret store, or in a file when no such store is given or
 * once it has failed. The public calls take lock_ and then use the private helpers, which expect
 * it held. last_written_ mirrors the text known to be kept: it spares repeated writes and is the
 * source from which end_session cuts the push part. sealed_ shuts out late updates after an end or
 * a forget, until a new sign-in is saved.
 */
#include "session/session_store.h"

#include <utility>

#include "platform/file_names.h"
#include "platform/replace_file.h"
#include "session/session_file.h"

namespace lanhe {
namespace {

constexpr std::int64_t SECONDS_PER_HOUR = 3600;

}  // namespace

SessionStore::SessionStore(std::string folder, SecretStore* secrets, Log& log)
    : folder_(std::move(folder)),
      file_(folder_ + "/" + STORED_SESSION_FILE),
      secrets_(secrets),
      log_(log) {}

void SessionStore::save(const StoredSession& stored, Keep how) {
    const Text text = write_stored_session(stored);
    std::lock_guard hold(lock_);
    if (how == Keep::update && sealed_) return;
    // A sign-in clears the seal and an ending sets it, whether or not the write below succeeds.
    sealed_ = how == Keep::last;
    write(text);
}

void SessionStore::end_session() {
    std::lock_guard hold(lock_);
    sealed_ = true;
    if (last_written_.empty()) return;
    // saved_at passes through unchanged, so the age limit still counts from the last save, not
    // from the quit.
    const auto kept = read_stored_session(last_written_);
    if (kept.ok()) write(write_stored_session(push_part(kept.value())));
}

void SessionStore::write(const Text& text) {
    if (text == last_written_) return;
    if (secrets_ && !secrets_failed_) {
        const auto kept = secrets_->write(text);
        if (kept.ok()) {
            // A file an earlier run left holds secrets no longer needed there.
            remove_session_file(file_);
            last_written_ = text;
            return;
        }
        secrets_failed_ = true;
        log_.line("session", "the secret store does not keep the session: " + kept.error());
    }
    // On failure last_written_ keeps its old value, so a later save of the same text is tried
    // again.
    const auto written = write_file(text);
    if (written.ok())
        last_written_ = text;
    else
        log_.line("session", "the session is not kept: " + written.error());
}

Done<SessionError> SessionStore::write_file(const Text& text) {
    using Result = Done<SessionError>;
    if (!make_session_folder(folder_))
        return Result::failure(SessionError::not_kept,
                               text_from_file_name(folder_) + " cannot be made this user's alone");
    if (const auto replaced = replace_file(file_, text, 0600); !replaced.ok())
        return Result::failure(
            SessionError::not_kept,
            text_from_file_name(file_) + " cannot be written: " + replaced.error());
    if (!told_unencrypted_) {
        told_unencrypted_ = true;
        log_.line("session", "no secret store answers: the session is kept unencrypted in " +
                                 text_from_file_name(file_) + " (readable by this user only)");
    }
    return Result::done();
}

KeptText SessionStore::read_kept() {
    if (secrets_ && !secrets_failed_) {
        KeptText kept = secrets_->read();
        // An empty answer falls through to the file, which may hold a session from a run without a
        // secret store.
        if (kept.ok() && kept.value()) return kept;
        if (!kept.ok()) secrets_failed_ = true;
    }
    return read_session_file(file_);
}

std::optional<StoredSession> SessionStore::load(std::int64_t now, int resume_hours) {
    std::lock_guard hold(lock_);
    const KeptText kept = read_kept();
    if (kept.ok() && !kept.value()) return std::nullopt;
    if (!kept.ok()) {
        log_.line("session", kept.error() + ": it is removed, and the QR code signs in");
        remove_all();
        return std::nullopt;
    }
    auto stored = read_stored_session(*kept.value());
    if (!stored.ok()) {
        log_.line("session", stored.error() + ": it is removed, and the QR code signs in");
        remove_all();
        return std::nullopt;
    }
    const std::int64_t age = now - stored.value().saved_at;
    // With 12 hours the limit is 43200 seconds: an age of 43200 still passes, 43201 does not. A
    // negative age means that the clock now stands before the save.
    if (resume_hours == 0 || age < 0 || age > resume_hours * SECONDS_PER_HOUR) {
        log_.line("session", "the stored session, kept " + std::to_string(age / 60) +
                                 " minutes ago, is past [session] resume_hours (" +
                                 std::to_string(resume_hours) + "): it is removed");
        remove_all();
        return std::nullopt;
    }
    // Lets end_session cut down a resumed session even when nothing has been saved in this run.
    last_written_ = *kept.value();
    return std::move(stored.value());
}

void SessionStore::forget() {
    std::lock_guard hold(lock_);
    sealed_ = true;
    remove_all();
}

void SessionStore::remove_all() {
    if (secrets_ && !secrets_failed_) secrets_->remove();
    remove_session_file(file_);
    // With the copy emptied, end_session writes nothing back and the same text can be saved anew.
    last_written_.clear();
}

}  // namespace lanhe
