#pragma once
// The desktop's secret store (the Secret Service of GNOME Keyring or KWallet) through
// QtKeychain, as the stored session's place for its secrets.
#include <QObject>
#include <QThread>
#include <chrono>

#include "session/session_store.h"

namespace lanhe {

class KeyringSecrets final : public SecretStore {
public:
    // Entries are kept under the service name "lanhe-monitor", key "session". A store that has
    // not answered within `limit` counts as none.
    explicit KeyringSecrets(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    ~KeyringSecrets() override;
    KeyringSecrets(const KeyringSecrets&) = delete;
    KeyringSecrets& operator=(const KeyringSecrets&) = delete;

    KeptText read() override;
    Done<SessionError> write(const Text& text) override;
    void remove() override;

private:
    // The store's jobs answer through signals: they run on a thread of their own, so that a
    // caller on any thread (the window's too) waits for the answer without an event loop.
    std::chrono::milliseconds limit_;
    QThread thread_;
    QObject* worker_;
};

}  // namespace lanhe
