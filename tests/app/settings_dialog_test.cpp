/*
 * Drives the settings dialog through its fields and checks what ends up in a real temporary config
 * file, in the status line and in the audio output. Each fixture writes a small file and opens the
 * dialog on it; a test then edits fields and calls save, the trial button or reject. Results are
 * checked as raw file text or by loading the file again with load_config. The first fixture
 * replaces the speech trial with a callback that records its settings, the second replaces the
 * audio output and the question asked on closing.
 */
#include "settings_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>

#include "support/qt_application.h"
#include "support/temp_config.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using testing::process_events_until;
using testing::qt_application;

// Compared byte for byte after a save, so the comments, the empty secret and the unknown
// future_option all matter. The voice, the online wait and the whole [alerts] section are left
// out, so that defaults must be shown and a save has to add lines.
const std::string CONFIG =
    "; the shop's settings\n"
    "[speech]\n"
    "client_id = old-id        ; Baidu speech API key\n"
    "client_secret =           ; Baidu speech secret\n"
    "translator_appid = app-1\n"
    "offline_voice = true      ; speak locally when no audio comes\n"
    "future_option = kept as it is\n"
    "[network]\n"
    "lost_after_s = 60\n";

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt_application();
        config_.write(CONFIG);
        dialog_ =
            std::make_unique<SettingsDialog>(config_.path(), [this](const SpeechSettings& speech) {
                // A trial may run on another thread than the test's, hence the lock here and the
                // atomic outcome_.
                std::lock_guard lock(mutex_);
                tried_.push_back(speech);
                return outcome_.load();
            });
        dialog_->open_settings();
    }
    // Members are destroyed in reverse order, so without this the mutex, the list and the outcome
    // would go before the dialog whose callback uses them.
    void TearDown() override { dialog_.reset(); }

    testing::TempConfigFile config_;
    std::unique_ptr<SettingsDialog> dialog_;
    std::mutex mutex_;
    std::vector<SpeechSettings> tried_;
    std::atomic<Spoken> outcome_{Spoken::online};
};

TEST_F(SettingsDialogTest, OpensWithTheFilesValuesAndTheSecretHidden) {
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->client_id().text(), QStringLiteral("old-id"));
    EXPECT_EQ(dialog_->client_secret().text(), QString());
    EXPECT_EQ(dialog_->client_secret().echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog_->translator_appid().text(), QStringLiteral("app-1"));
    EXPECT_TRUE(dialog_->offline_voice().isChecked());
    // From here on the file gives no values, so these are the defaults.
    EXPECT_EQ(dialog_->online_wait_ms().value(), 2500);
    EXPECT_EQ(dialog_->voice().currentIndex(), 0);  // the service's sentence
    EXPECT_EQ(dialog_->voice().count(), 2);
    EXPECT_EQ(dialog_->remind_minutes().value(), 3);
    // The upper limits are one minute, in milliseconds, and one day, in minutes.
    EXPECT_EQ(dialog_->online_wait_ms().maximum(), 60000);
    EXPECT_EQ(dialog_->remind_minutes().maximum(), 1440);
}

TEST_F(SettingsDialogTest, SavingWritesOnlyTheChangesIntoAPrivateFileKeepingItsComments) {
    dialog_->client_secret().setText(QStringLiteral("  澜禾-secret  "));  // pasted with blanks
    dialog_->offline_voice().setChecked(false);
    dialog_->voice().setCurrentIndex(1);
    dialog_->remind_minutes().setValue(15);
    ASSERT_TRUE(dialog_->save());
    // Only the value itself is replaced: offline_voice keeps the six blanks before its comment,
    // and the pasted secret loses its outer blanks. The new voice key goes at the end of its
    // existing section, while remind_minutes needs a new [alerts] section at the end of the file.
    // The online wait, still at its default, is not written.
    EXPECT_EQ(config_.content(),
              "; the shop's settings\n"
              "[speech]\n"
              "client_id = old-id        ; Baidu speech API key\n"
              "client_secret = 澜禾-secret ; Baidu speech secret\n"
              "translator_appid = app-1\n"
              "offline_voice = false      ; speak locally when no audio comes\n"
              "future_option = kept as it is\n"
              "voice = segments\n"
              "[network]\n"
              "lost_after_s = 60\n"
              "[alerts]\n"
              "remind_minutes = 15\n");
    EXPECT_EQ(config_.mode(), 0600u);
    EXPECT_TRUE(dialog_->status().text().startsWith(QStringLiteral("已保存")));
    EXPECT_FALSE(dialog_->status().text().contains(QStringLiteral("secret")));

    // Reading the file back shows that the loader accepts the saved text; it hands the UTF-8
    // secret over as GBK.
    std::ostringstream errors;
    const Config config = load_config(config_.path(), errors);
    EXPECT_EQ(config.speech.client_secret, gbk("澜禾-secret"));
    EXPECT_FALSE(config.speech.offline_voice);
    EXPECT_EQ(config.speech.voice, AnnouncementVoice::segments);
    EXPECT_EQ(config.alerts.remind_minutes, 15);
}

TEST_F(SettingsDialogTest, AValueThatWouldNotReadBackIsNotSavedAndNotShown) {
    // In this file a semicolon after a blank starts a comment, so the value would come back as
    // "abc".
    dialog_->client_secret().setText(QStringLiteral("abc ;def"));
    EXPECT_FALSE(dialog_->save());
    EXPECT_EQ(config_.content(), CONFIG);
    // A refused save leaves even the permissions alone; a successful one narrows them to 0600.
    EXPECT_EQ(config_.mode(), 0644u);
    EXPECT_TRUE(dialog_->status().text().startsWith(QStringLiteral("没有保存")));
    EXPECT_FALSE(dialog_->status().text().contains(QStringLiteral("abc")));
}

// The head office's server of a chain: the connection (hidden but while edited, as it may
// hold a password), the shop and the till, which it needs.
TEST_F(SettingsDialogTest, TheChainIsSavedWithItsShopAndTillOnly) {
    EXPECT_EQ(dialog_->chain_connection().echoMode(), QLineEdit::PasswordEchoOnEdit);
    dialog_->chain_connection().setText(QStringLiteral("host=hq password=s3cret"));
    dialog_->chain_shop().setText(QStringLiteral("一号店"));
    // The till is still empty, so nothing is written, not even the connection and the shop, and
    // the status names the missing field.
    EXPECT_FALSE(dialog_->save());
    EXPECT_EQ(config_.content(), CONFIG);
    EXPECT_TRUE(dialog_->status().text().contains(QStringLiteral("收银台")));
    dialog_->chain_till().setText(QStringLiteral("收银1"));
    ASSERT_TRUE(dialog_->save());
    EXPECT_FALSE(dialog_->status().text().contains(QStringLiteral("s3cret")));
    std::ostringstream errors;
    const Config config = load_config(config_.path(), errors);
    // The connection holds equals signs and a blank of its own and must come back whole.
    EXPECT_EQ(config.chain.connection, "host=hq password=s3cret");
    EXPECT_EQ(config.chain.shop, gbk("一号店"));
    EXPECT_EQ(config.chain.till, gbk("收银1"));
    EXPECT_EQ(config_.mode(), 0600u);
}

// "试听" speaks with the settings as they stand in the dialog, saved or not, and says which
// voice answered.
TEST_F(SettingsDialogTest, TrialUsesTheFieldsAndTellsWhichVoiceSpoke) {
    const struct {
        Spoken outcome;
        const char* told;
    } cases[] = {
        {Spoken::online, "在线语音已回应"},
        {Spoken::clips, "片段拼接播报"},
        {Spoken::local, "已用本地语音播报"},
        {Spoken::none, "没有播报"},
    };
    dialog_->client_id().setText(QStringLiteral("new-id"));
    dialog_->online_wait_ms().setValue(900);
    dialog_->voice().setCurrentIndex(1);
    for (const auto& c : cases) {
        // Set before the click, since the callback reads it whenever the trial gets to run.
        outcome_ = c.outcome;
        dialog_->trial_button().click();
        EXPECT_FALSE(dialog_->trial_button().isEnabled());
        // The outcome arrives through the event loop, which enables the button again. Clicking a
        // disabled button does nothing, so without this wait the next case would start no trial
        // and tried_ would hold fewer than four entries.
        ASSERT_TRUE(process_events_until([&] { return dialog_->trial_button().isEnabled(); }));
        EXPECT_TRUE(dialog_->status().text().contains(QString::fromUtf8(c.told)))
            << dialog_->status().text().toStdString();
    }
    std::lock_guard lock(mutex_);
    ASSERT_EQ(tried_.size(), std::size(cases));
    EXPECT_EQ(tried_[0].client_id, "new-id");
    EXPECT_EQ(tried_[0].online_wait_ms, 900);
    EXPECT_EQ(tried_[0].voice, AnnouncementVoice::segments);
    EXPECT_EQ(config_.content(), CONFIG);  // nothing saved by a trial
}

TEST_F(SettingsDialogTest, ATrialOutlivingTheDialogFindsItGone) {
    outcome_ = Spoken::online;
    dialog_->trial_button().click();
    dialog_.reset();
    // The callback uses the fixture's members, so the test must not end before it has run.
    ASSERT_TRUE(process_events_until([&] {
        std::lock_guard lock(mutex_);
        return !tried_.empty();
    }));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();  // the outcome arrives for no one
}

}  // namespace
}  // namespace lanhe

namespace lanhe {
namespace {

// The program's output as the dialog drives it.
class SettableAudio : public AudioOutput {
public:
    bool play(const Bytes&, const Text&) override { return true; }
    bool playing() override { return false; }
    void set_volume(int percent) override { volumes.push_back(percent); }
    // Full volume until the dialog sets one, so a test can tell whether the dialog has applied a
    // value.
    int volume() override { return volumes.empty() ? 100 : volumes.back(); }
    void set_device(const std::string& name) override { device = name; }
    std::vector<std::string> device_names() override { return {"内置音频", "USB Audio"}; }

    std::vector<int> volumes;
    std::string device;
};

class ShopSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt_application();
        config_.write("[audio]\nvolume = 80\n");
        dialog_ = std::make_unique<SettingsDialog>(config_.path(), SettingsDialog::Trial(), audio_);
        // Stands in for the message box, which would otherwise wait for a user; it counts the
        // questions and gives the answer set by the test.
        dialog_->set_ask_to_save([this] {
            ++asked_;
            return answer_;
        });
        dialog_->open_settings();
    }

    testing::TempConfigFile config_;
    std::shared_ptr<SettableAudio> audio_ = std::make_shared<SettableAudio>();
    std::unique_ptr<SettingsDialog> dialog_;
    int asked_ = 0;
    QMessageBox::StandardButton answer_ = QMessageBox::Cancel;
};

// The volume and the device are heard as they are changed; saved, they are in config.ini with
// the business day's start and the start in the tray.
TEST_F(ShopSettingsTest, VolumeAndDeviceTakeEffectAtOnceAndAreSaved) {
    EXPECT_EQ(dialog_->volume().value(), 80);
    // The system default comes first, then the two names from SettableAudio, so index 1 is the
    // built-in device.
    ASSERT_EQ(dialog_->device().count(), 3);
    EXPECT_EQ(dialog_->device().itemText(0), QStringLiteral("系统默认"));
    EXPECT_EQ(dialog_->device().itemText(2), QStringLiteral("USB Audio"));
    dialog_->volume().setValue(35);
    EXPECT_EQ(audio_->volume(), 35);
    dialog_->device().setCurrentIndex(1);
    EXPECT_EQ(audio_->device, "内置音频");
    dialog_->day_starts().setTime(QTime(4, 30));
    dialog_->start_minimised().setChecked(true);
    ASSERT_TRUE(dialog_->save());
    std::ostringstream errors;
    const Config saved = load_config(config_.path(), errors);
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(saved.audio.volume, 35);
    EXPECT_EQ(saved.audio.device, "内置音频");
    // 4:30 is kept as minutes after midnight: 4 × 60 + 30 = 270.
    EXPECT_EQ(saved.ledger.day_starts, std::chrono::minutes(270));
    EXPECT_TRUE(saved.window.start_minimised);
    EXPECT_FALSE(dialog_->edited());
}

// Closing with edits asks: Cancel keeps the dialog, Discard puts the heard volume back, Save
// writes them; without edits nothing is asked.
TEST_F(ShopSettingsTest, ClosingWithUnsavedEditsAsks) {
    dialog_->volume().setValue(10);
    dialog_->reject();
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(dialog_->isVisible());

    answer_ = QMessageBox::Discard;
    dialog_->reject();
    EXPECT_FALSE(dialog_->isVisible());
    // The edit to 10 was already heard, so discarding has to set the output back to the file's 80
    // as well as the field.
    EXPECT_EQ(audio_->volume(), 80);
    EXPECT_EQ(dialog_->volume().value(), 80);

    dialog_->open_settings();
    dialog_->remind_minutes().setValue(9);
    answer_ = QMessageBox::Save;
    dialog_->reject();
    // One question each for Cancel, Discard and Save.
    EXPECT_EQ(asked_, 3);
    EXPECT_FALSE(dialog_->isVisible());
    std::ostringstream errors;
    EXPECT_EQ(load_config(config_.path(), errors).alerts.remind_minutes, 9);

    // Reopened after the save, the dialog has no edits, so the count stays at three.
    dialog_->open_settings();
    dialog_->reject();
    EXPECT_EQ(asked_, 3);
}

}  // namespace
}  // namespace lanhe
