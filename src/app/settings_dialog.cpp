/*
 * Edits config.ini through a form and lets the user hear the voice before saving. Values read from
 * the file fill the fields and stay in shown_, which is the base for telling what was edited;
 * save() writes just the differences and then reads the file again, so that base moves on with it.
 * Volume and device also go straight to the audio output from the fields' signals. A trial speaks
 * on a worker thread and its outcome is queued back to the window thread, where the widgets may be
 * touched.
 */
#include "settings_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMetaObject>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <sstream>
#include <thread>
#include <vector>

#include "gbk_text.h"
#include "platform/config_update.h"

namespace lanhe {
namespace {

// The one name serves both for finding the widget and for screen readers. The parent owns the
// field, as it does the other widgets made by these helpers.
QLineEdit* line_edit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(name);
    edit->setMinimumWidth(280);
    return edit;
}

// The range has to be set before a value is: a spin box stops at 99 by default, and setValue()
// cuts what lies beyond the range. The unit is display only; value() returns the bare number.
QSpinBox* spin_box(QWidget* parent, const QString& name, int most, const QString& unit) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(name);
    box->setRange(0, most);
    box->setSuffix(unit);
    return box;
}

// A field's text as config.ini holds it: UTF-8, without the blanks a paste brings along.
std::string utf8_of(const QLineEdit& edit) {
    return edit.text().trimmed().toStdString();
}

// The secrets are GBK in the program and UTF-8 in the file.
std::string utf8_of(const Text& text) {
    return qstring_from_text(text).toStdString();
}

// The spelling of a switch in config.ini.
const char* flag(bool on) {
    return on ? "true" : "false";
}

// "04:30", as config.ini writes a business day's start.
QString day_start_text(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm"));
}

// What isn't segments is written as "sentence".
const char* voice_setting(AnnouncementVoice voice) {
    return voice == AnnouncementVoice::segments ? "segments" : "sentence";
}

// The index of an item is cast to AnnouncementVoice and back, so the items must stay in the order
// of that enum: moving one would show and save the wrong voice.
QComboBox* voice_box(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("voice"));
    box->setAccessibleName(QStringLiteral("voice"));
    box->addItem(QStringLiteral("在线合成整句（超时用缓存片段）"));
    box->addItem(QStringLiteral("缓存片段拼接（立即播报）"));
    return box;
}

}  // namespace

// Members are initialised in the order the header declares them, whatever the order here. The
// widgets are children of the dialog, which deletes them; the raw pointers own nothing.
SettingsDialog::SettingsDialog(std::string config_file, Trial trial,
                               std::shared_ptr<AudioOutput> audio)
    : config_file_(std::move(config_file)),
      trial_(std::move(trial)),
      client_id_(line_edit(this, QStringLiteral("client_id"))),
      client_secret_(line_edit(this, QStringLiteral("client_secret"))),
      translator_appid_(line_edit(this, QStringLiteral("translator_appid"))),
      offline_voice_(new QCheckBox(QStringLiteral("在线语音没有回应时用本地语音播报"), this)),
      online_wait_ms_(
          spin_box(this, QStringLiteral("online_wait_ms"), 60'000, QStringLiteral(" 毫秒"))),
      voice_(voice_box(this)),
      remind_minutes_(
          spin_box(this, QStringLiteral("remind_minutes"), 1'440, QStringLiteral(" 分钟"))),
      volume_(spin_box(this, QStringLiteral("volume"), 100, QStringLiteral(" %"))),
      device_(new QComboBox(this)),
      day_starts_(new QTimeEdit(this)),
      start_minimised_(new QCheckBox(QStringLiteral("启动时最小化到托盘"), this)),
      audio_(std::move(audio)),
      ask_to_save_([this] {
          // Save is the button that Enter presses. Escape counts as Cancel, which keeps the dialog
          // and its edits.
          return QMessageBox::question(
              this, QStringLiteral("设置"), QStringLiteral("设置有改动还没有保存。要保存吗？"),
              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
      }),
      chain_connection_(line_edit(this, QStringLiteral("chain_connection"))),
      chain_shop_(line_edit(this, QStringLiteral("chain_shop"))),
      chain_till_(line_edit(this, QStringLiteral("chain_till"))),
      trial_button_(new QPushButton(QStringLiteral("试听"), this)),
      save_button_(new QPushButton(QStringLiteral("保存"), this)),
      status_(new QLabel(this)) {
    setObjectName(QStringLiteral("设置"));
    setWindowTitle(QStringLiteral("设置"));
    // Its messages may name the file and quote what was wrong in it: text, never markup.
    status_->setTextFormat(Qt::PlainText);
    // The secret is masked even while it is typed.
    client_secret_->setEchoMode(QLineEdit::Password);
    // It may hold the password of the head office's server: shown only while edited.
    chain_connection_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    // A pattern of the connection string, shown while the field is empty. It is never read as a
    // value.
    chain_connection_->setPlaceholderText(
        QStringLiteral("host=… dbname=… user=… sslmode=verify-full sslrootcert=…"));
    offline_voice_->setObjectName(QStringLiteral("offline_voice"));
    // The arrows move by 100 ms; other values can still be typed.
    online_wait_ms_->setSingleStep(100);
    status_->setWordWrap(true);
    // Enter in a field presses this button.
    save_button_->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("百度语音 API Key："), client_id_);
    form->addRow(QStringLiteral("百度语音 Secret Key："), client_secret_);
    form->addRow(QStringLiteral("微软翻译 AppId："), translator_appid_);
    form->addRow(QString(), offline_voice_);
    form->addRow(QStringLiteral("在线语音最长等待："), online_wait_ms_);
    form->addRow(QStringLiteral("收款播报："), voice_);
    form->addRow(QStringLiteral("提醒间隔（0 为不提醒）："), remind_minutes_);
    form->addRow(QStringLiteral("音量："), volume_);
    form->addRow(QStringLiteral("声音设备："), device_);
    form->addRow(QStringLiteral("营业日开始于："), day_starts_);
    form->addRow(QString(), start_minimised_);
    device_->setObjectName(QStringLiteral("device"));
    day_starts_->setObjectName(QStringLiteral("day_starts"));
    day_starts_->setDisplayFormat(QStringLiteral("HH:mm"));
    start_minimised_->setObjectName(QStringLiteral("start_minimised"));
    // Heard at once: the shop sets the volume by ear, with 试听.
    connect(volume_, &QSpinBox::valueChanged, this,
            [this](int volume) { apply_audio(volume, device_in_field()); });
    // The volume goes along because apply_audio() sets both. While list_devices() refills the box
    // its signals are blocked, so this doesn't run then.
    connect(device_, &QComboBox::currentIndexChanged, this,
            [this] { apply_audio(volume_->value(), device_in_field()); });
    form->addRow(QStringLiteral("总部数据库（空为不上传）："), chain_connection_);
    form->addRow(QStringLiteral("门店："), chain_shop_);
    form->addRow(QStringLiteral("收银台："), chain_till_);

    // The roles only place the buttons. The trial and save buttons act through their own clicked
    // signals, and neither closes the dialog.
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(trial_button_, QDialogButtonBox::ActionRole);
    buttons->addButton(save_button_, QDialogButtonBox::ApplyRole);
    buttons->addButton(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    // Close carries the reject role, so it ends in the overridden reject(), where edits not saved
    // are asked about.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(trial_button_, &QPushButton::clicked, this, &SettingsDialog::try_voice);
    connect(save_button_, &QPushButton::clicked, this, &SettingsDialog::save);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons);
}

void SettingsDialog::open_settings() {
    std::ostringstream ignored;  // the program told them at its start
    show_values(load_config(config_file_, ignored));
    status_->clear();
    show();
    raise();
    activateWindow();
}

// shown_ is replaced along with the fields, since edited() and save() compare the two. `config`
// may be shown_ itself, as when reject() refills the fields; assigning it to itself changes
// nothing.
void SettingsDialog::show_values(const Config& config) {
    shown_ = config;
    client_id_->setText(qstring_from_text(config.speech.client_id));
    client_secret_->setText(qstring_from_text(config.speech.client_secret));
    translator_appid_->setText(qstring_from_text(config.speech.translator_appid));
    offline_voice_->setChecked(config.speech.offline_voice);
    online_wait_ms_->setValue(config.speech.online_wait_ms);
    voice_->setCurrentIndex(static_cast<int>(config.speech.voice));
    remind_minutes_->setValue(config.alerts.remind_minutes);
    volume_->setValue(config.audio.volume);
    list_devices(config.audio.device);
    // The start is kept as minutes after midnight: 270 gives 270 / 60 = 4 and 270 % 60 = 30, so
    // 04:30.
    const auto minutes = int(config.ledger.day_starts.count());
    day_starts_->setTime(QTime(minutes / 60, minutes % 60));
    start_minimised_->setChecked(config.window.start_minimised);
    chain_connection_->setText(QString::fromStdString(config.chain.connection));
    chain_shop_->setText(qstring_from_text(config.chain.shop));
    chain_till_->setText(qstring_from_text(config.chain.till));
}

// "系统默认" first, then what the sound system lists; a device the file names that is not
// there now (unplugged) stays choosable.
void SettingsDialog::list_devices(const std::string& chosen) {
    // Clearing and refilling moves the current index, and each move would otherwise switch the
    // output to a device nobody chose. The signals come back when the function returns.
    const QSignalBlocker quiet(device_);
    device_->clear();
    // Its data is the empty string, which is how the default device is stored.
    device_->addItem(QStringLiteral("系统默认"), QString());
    std::vector<std::string> names = audio_ ? audio_->device_names() : std::vector<std::string>{};
    // With two devices listed and the file naming a third, that name is added as the last item and
    // gets index 3, after the default at 0.
    if (!chosen.empty() && std::find(names.begin(), names.end(), chosen) == names.end())
        names.push_back(chosen);
    for (const std::string& name : names)
        device_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    // findData() gives -1 when nothing matches; the default device at index 0 is chosen then.
    device_->setCurrentIndex(std::max(0, device_->findData(QString::fromStdString(chosen))));
}

// Reads the item's data and not its label, so the default device comes out as an empty string and
// not as its caption.
std::string SettingsDialog::device_in_field() const {
    return device_->currentData().toString().toStdString();
}

// Without an audio output the fields can still be edited and saved; there is just nothing to hear.
void SettingsDialog::apply_audio(int volume, const std::string& device) {
    if (!audio_) return;
    audio_->set_volume(volume);
    audio_->set_device(device);
}

// Texts are compared trimmed and in UTF-8, the form save() would write, so a blank typed after a
// key is no edit. A new field needs a line here as well as in save() and show_values(), or closing
// would drop its edit without a question.
bool SettingsDialog::edited() const {
    const auto minutes = int(shown_.ledger.day_starts.count());
    return utf8_of(*client_id_) != utf8_of(shown_.speech.client_id) ||
           utf8_of(*client_secret_) != utf8_of(shown_.speech.client_secret) ||
           utf8_of(*translator_appid_) != utf8_of(shown_.speech.translator_appid) ||
           offline_voice_->isChecked() != shown_.speech.offline_voice ||
           online_wait_ms_->value() != shown_.speech.online_wait_ms ||
           remind_minutes_->value() != shown_.alerts.remind_minutes ||
           volume_->value() != shown_.audio.volume || device_in_field() != shown_.audio.device ||
           day_starts_->time() != QTime(minutes / 60, minutes % 60) ||
           start_minimised_->isChecked() != shown_.window.start_minimised ||
           voice_->currentIndex() != static_cast<int>(shown_.speech.voice) ||
           utf8_of(*chain_connection_) != shown_.chain.connection ||
           utf8_of(*chain_shop_) != utf8_of(shown_.chain.shop) ||
           utf8_of(*chain_till_) != utf8_of(shown_.chain.till);
}

// Escape and the window's close button come here too, as QDialog turns both into reject().
// Returning before QDialog::reject() is what keeps the dialog open.
void SettingsDialog::reject() {
    if (edited()) {
        switch (ask_to_save_()) {
            case QMessageBox::Save:
                // A failed save has put its reason in the status line, which the user can read
                // only if the dialog stays.
                if (!save()) return;
                break;
            case QMessageBox::Discard:
                apply_audio(shown_.audio.volume, shown_.audio.device);
                show_values(shown_);
                break;
            default:
                return;
        }
    }
    QDialog::reject();
}

// Starts from a copy of what the file gave, so a speech setting without a field here keeps its
// value. The texts go back to the program's own encoding, unlike in save(), which writes UTF-8.
SpeechSettings SettingsDialog::speech_in_fields() const {
    SpeechSettings speech = shown_.speech;
    speech.client_id = text_from_qstring(client_id_->text().trimmed());
    speech.client_secret = text_from_qstring(client_secret_->text().trimmed());
    speech.translator_appid = text_from_qstring(translator_appid_->text().trimmed());
    speech.offline_voice = offline_voice_->isChecked();
    speech.online_wait_ms = online_wait_ms_->value();
    speech.voice = static_cast<AnnouncementVoice>(voice_->currentIndex());
    return speech;
}

// Changes are first collected and then written in one call, so a return before that leaves the
// file as it was. True means nothing is left to save, also when there was nothing to write;
// reject() closes on it.
bool SettingsDialog::save() {
    const SpeechSettings& was = shown_.speech;
    std::vector<ConfigChange> changes;
    // `old` is in the program's encoding and the field in Qt's, so both are turned into UTF-8
    // before they are compared.
    const auto text_field = [&](const char* key, const QLineEdit& edit, const Text& old) {
        if (utf8_of(edit) != utf8_of(old)) changes.push_back({"speech", key, utf8_of(edit)});
    };
    text_field("client_id", *client_id_, was.client_id);
    text_field("client_secret", *client_secret_, was.client_secret);
    text_field("translator_appid", *translator_appid_, was.translator_appid);
    if (offline_voice_->isChecked() != was.offline_voice)
        changes.push_back({"speech", "offline_voice", flag(offline_voice_->isChecked())});
    if (online_wait_ms_->value() != was.online_wait_ms)
        changes.push_back({"speech", "online_wait_ms", std::to_string(online_wait_ms_->value())});
    if (const AnnouncementVoice voice = speech_in_fields().voice; voice != was.voice)
        changes.push_back({"speech", "voice", voice_setting(voice)});
    if (remind_minutes_->value() != shown_.alerts.remind_minutes)
        changes.push_back({"alerts", "remind_minutes", std::to_string(remind_minutes_->value())});
    // An upload needs to know the shop and till it comes from. The fields are tested whether
    // edited or not, and a refusal holds back the whole save, including the speech changes
    // collected above. With the connection empty, both may be empty too.
    if (!utf8_of(*chain_connection_).empty() &&
        (utf8_of(*chain_shop_).empty() || utf8_of(*chain_till_).empty())) {
        status_->setText(QStringLiteral("没有保存：填写总部数据库时须填写门店和收银台。"));
        return false;
    }
    if (utf8_of(*chain_connection_) != shown_.chain.connection)
        changes.push_back({"chain", "connection", utf8_of(*chain_connection_)});
    if (utf8_of(*chain_shop_) != utf8_of(shown_.chain.shop))
        changes.push_back({"chain", "shop", utf8_of(*chain_shop_)});
    if (utf8_of(*chain_till_) != utf8_of(shown_.chain.till))
        changes.push_back({"chain", "till", utf8_of(*chain_till_)});
    if (volume_->value() != shown_.audio.volume)
        changes.push_back({"audio", "volume", std::to_string(volume_->value())});
    // Going back to the default device writes an empty value.
    if (device_in_field() != shown_.audio.device)
        changes.push_back({"audio", "device", device_in_field()});
    // Compared as times of day: with 270 stored, a field at 04:30 adds nothing, while 05:00 writes
    // "05:00".
    const auto minutes = int(shown_.ledger.day_starts.count());
    if (day_starts_->time() != QTime(minutes / 60, minutes % 60))
        changes.push_back(
            {"ledger", "day_starts", day_start_text(day_starts_->time()).toStdString()});
    if (start_minimised_->isChecked() != shown_.window.start_minimised)
        changes.push_back({"window", "start_minimised", flag(start_minimised_->isChecked())});
    if (changes.empty()) {
        status_->setText(QStringLiteral("没有改动。"));
        return true;
    }
    // On failure shown_ stays as it was, so the edits still count as edits and pressing save again
    // collects the same changes.
    const auto update = update_config_file(config_file_, changes);
    if (!update.ok()) {
        status_->setText(QStringLiteral("没有保存：") + qstring_from_text(update.error()));
        return false;
    }
    // Reading the file back makes the saved values the new base: without it edited() would stay
    // true, and closing would ask about changes already written.
    std::ostringstream ignored;
    show_values(load_config(config_file_, ignored));
    status_->setText(
        QStringLiteral("已保存。音量和声音设备已经生效，其余设置在程序下次启动时生效。"));
    return true;
}

// The button stays off until show_trial_outcome() turns it on again, so clicks can't start a
// second trial meanwhile.
void SettingsDialog::try_voice() {
    trial_button_->setEnabled(false);
    status_->setText(QStringLiteral("正在试听……"));
    // The dialog is closed or going when the voice has spoken: the outcome goes by the
    // application object, which outlives every window, and finds the dialog only if it is
    // still there.
    QPointer<SettingsDialog> dialog(this);
    // The worker gets copies of the trial function and of the settings in the fields, saved or
    // not, so it reads no widget. Assigning to trial_worker_ joins the thread of the trial before,
    // which has queued its outcome by the time the button is back on.
    trial_worker_ = std::jthread([trial = trial_, speech = speech_in_fields(), dialog] {
        // An empty trial function counts as nothing spoken; calling it would throw.
        const Spoken spoken = trial ? trial(speech) : Spoken::none;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [dialog, spoken] {
                // Runs on the window thread, where the dialog is also destroyed, so it can't
                // vanish between this test and the call.
                if (dialog) dialog->show_trial_outcome(spoken);
            },
            Qt::QueuedConnection);
    });
}

// The button comes back first, whatever the outcome, so a trial that stayed silent can be repeated
// after changing a field.
void SettingsDialog::show_trial_outcome(Spoken spoken) {
    trial_button_->setEnabled(true);
    switch (spoken) {
        case Spoken::online:
            status_->setText(QStringLiteral("在线语音已回应并播报。"));
            return;
        case Spoken::clips:
            status_->setText(QStringLiteral("已用缓存的在线语音片段拼接播报。"));
            return;
        case Spoken::local:
            status_->setText(QStringLiteral(
                "在线语音没有回应（请检查 API Key、Secret Key 和网络），已用本地语音播报。"));
            return;
        case Spoken::none:
            status_->setText(
                QStringLiteral("在线语音没有回应，本地语音已关闭或没有声音设备：没有播报。"));
            return;
    }
}

}  // namespace lanhe
