#pragma once
// The desktop's secret store (the Secret Service of GNOME Keyring or KWallet) through
// QtKeychain, as the stored session's place for its secrets.
#include <QObject>
#include <QThread>

#include "session/session_store.h"

namespace lanhe {

class KeyringSecrets final : public SecretStore {
public:
    // Entries are kept under the service name "lanhe-monitor", key "session".
    KeyringSecrets();
    ~KeyringSecrets() override;
    KeyringSecrets(const KeyringSecrets&) = delete;
    KeyringSecrets& operator=(const KeyringSecrets&) = delete;

    Outcome<std::optional<Text>> read() override;
    bool write(const Text& text) override;
    void remove() override;

private:
    // The store's jobs answer through signals: they run on a thread of their own, so that a
    // caller on any thread (the window's too) waits for the answer without an event loop.
    QThread thread_;
    QObject* worker_;
};

}  // namespace lanhe
