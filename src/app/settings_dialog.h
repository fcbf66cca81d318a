#pragma once
// The settings dialog "设置" of the tray menu: the speech credentials, the translator id, the
// The settings dialog "设置" of the tray menu: the speech credentials, the translator id, the
// local voice, the voice's wait, what speaks receipts (the service's sentence or the cached
// clips), the reminder interval and the head office's server of a chain with the shop and
// till, written into config.ini in place, and "试听", which speaks a sample receipt with the
// settings as they stand in the dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <string>

#include "platform/config.h"
#include "voice/announce.h"

namespace lanhe {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Speaks the sample with these speech settings and tells which voice spoke; it runs on a
    // worker thread, as speaking waits on the network.
    using Trial = std::function<Spoken(const SpeechSettings& speech)>;

    // `config_file` is config.ini's path (file-system encoding).
    SettingsDialog(std::string config_file, Trial trial);

    // Reads the file afresh into the fields and brings the dialog up.
    void open_settings();
    // Writes what the user changed; false, with the reason in the status line, when the file
    // could not be written. The running program keeps its settings until the next start.
    bool save();
    // Starts "试听"; the outcome comes to the status line.
    void try_voice();

    QLineEdit& client_id() { return *client_id_; }
    QLineEdit& client_secret() { return *client_secret_; }
    QLineEdit& translator_appid() { return *translator_appid_; }
    QCheckBox& offline_voice() { return *offline_voice_; }
    QSpinBox& online_wait_ms() { return *online_wait_ms_; }
    // Its items in the order of AnnouncementVoice: sentence, segments.
    QComboBox& voice() { return *voice_; }
    QSpinBox& remind_minutes() { return *remind_minutes_; }
    QLineEdit& chain_connection() { return *chain_connection_; }
    QLineEdit& chain_shop() { return *chain_shop_; }
    QLineEdit& chain_till() { return *chain_till_; }
    QPushButton& trial_button() { return *trial_button_; }
    QPushButton& save_button() { return *save_button_; }
    QLabel& status() { return *status_; }

private:
    void show_values(const Config& config);
    SpeechSettings speech_in_fields() const;
    void show_trial_outcome(Spoken spoken);

    std::string config_file_;
    Trial trial_;
    Config shown_;  // what the fields were filled with, so that only changes are written
    QLineEdit* client_id_;
    QLineEdit* client_secret_;
    QLineEdit* translator_appid_;
    QCheckBox* offline_voice_;
    QSpinBox* online_wait_ms_;
    QComboBox* voice_;
    QSpinBox* remind_minutes_;
    QLineEdit* chain_connection_;
    QLineEdit* chain_shop_;
    QLineEdit* chain_till_;
    QPushButton* trial_button_;
    QPushButton* save_button_;
    QLabel* status_;
};

}  // namespace lanhe
