#pragma once
// The settings dialog "设置" of the tray menu: the speech credentials, the translator id, the
// local voice, the voice's wait, what speaks receipts (the service's sentence or the cached
// clips), the reminder interval, the volume, the sound device, the business day's start, the
// start in the tray and the head office's server of a chain with the shop and till, written
// into config.ini in place, and "试听", which speaks a sample receipt with the settings as they
// stand in the dialog. The volume and the device take effect as they are changed; closing with
// edits not saved asks what to do with them.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio_output.h"
#include "platform/config.h"
#include "voice/announce.h"

namespace lanhe {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Speaks the sample with these speech settings and tells which voice spoke; it runs on a
    // worker thread, as speaking waits on the network.
    using Trial = std::function<Spoken(const SpeechSettings& speech)>;

    // Asked when the dialog is closed with edits not saved: Save, Discard or Cancel.
    using AskToSave = std::function<QMessageBox::StandardButton()>;

    // `config_file` is config.ini's path (file-system encoding); `audio`, when given, is the
    // program's output, whose volume and device follow the dialog at once.
    SettingsDialog(std::string config_file, Trial trial,
                   std::shared_ptr<AudioOutput> audio = nullptr);

    // Reads the file afresh into the fields and brings the dialog up.
    void open_settings();
    // Writes what the user changed; false, with the reason in the status line, when the file
    // could not be written. The running program keeps its settings until the next start.
    bool save();
    // Starts "试听"; the outcome comes to the status line.
    void try_voice();
    // Whether a field differs from what the file holds.
    bool edited() const;
    // The question asked at a close with edits (a message box unless set).
    void set_ask_to_save(AskToSave ask) { ask_to_save_ = std::move(ask); }
    // Closing: with edits, asks first; Save writes them (and stays open when that fails),
    // Discard puts the volume and device back as the file has them, Cancel keeps the dialog.
    void reject() override;

    QLineEdit& client_id() { return *client_id_; }
    QLineEdit& client_secret() { return *client_secret_; }
    QLineEdit& translator_appid() { return *translator_appid_; }
    QCheckBox& offline_voice() { return *offline_voice_; }
    QSpinBox& online_wait_ms() { return *online_wait_ms_; }
    // Its items in the order of AnnouncementVoice: sentence, segments.
    QComboBox& voice() { return *voice_; }
    QSpinBox& remind_minutes() { return *remind_minutes_; }
    QSpinBox& volume() { return *volume_; }
    QComboBox& device() { return *device_; }
    QTimeEdit& day_starts() { return *day_starts_; }
    QCheckBox& start_minimised() { return *start_minimised_; }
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
    void list_devices(const std::string& chosen);
    std::string device_in_field() const;
    void apply_audio(int volume, const std::string& device);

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
    QSpinBox* volume_;
    QComboBox* device_;
    QTimeEdit* day_starts_;
    QCheckBox* start_minimised_;
    std::shared_ptr<AudioOutput> audio_;
    AskToSave ask_to_save_;
    QLineEdit* chain_connection_;
    QLineEdit* chain_shop_;
    QLineEdit* chain_till_;
    QPushButton* trial_button_;
    QPushButton* save_button_;
    QLabel* status_;
    // The trial's voice speaks off the window thread; one trial at a time (the button waits
    // for its outcome), joined when the dialog goes.
    std::jthread trial_worker_;
};

}  // namespace lanhe
