// The export's file dialog opens in the documents folder (never the program's own folder),
// then where the last file went; Qt's own texts in it are Chinese on a zh_CN desktop.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <string>

#include "app/dialog_folder.h"
#include "app/history_window.h"
#include "app/qt_translations.h"
#include "support/fake_clock.h"
#include "support/qt_application.h"
#include "support/temp_ledger.h"

namespace lanhe {
namespace {

// HOME set to a folder of the test's own for its life.
class OwnHome {
public:
    OwnHome() : old_(std::getenv("HOME") ? std::getenv("HOME") : "") {
        setenv("HOME", home_.path().toLocal8Bit().constData(), 1);
    }
    ~OwnHome() { setenv("HOME", old_.c_str(), 1); }
    QString path() const { return home_.path(); }

private:
    QTemporaryDir home_;
    std::string old_;
};

// The file dialog that `open` brings up: its folder and its buttons' texts, and then cancelled.
struct SeenDialog {
    QString folder;
    QStringList buttons;
};
SeenDialog dialog_opened_by(const std::function<void()>& open) {
    SeenDialog seen;
    QTimer::singleShot(0, [&seen] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen.folder = dialog->directory().absolutePath();
        for (const QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
            seen.buttons << button->text();
        dialog->reject();
    });
    open();
    return seen;
}

TEST(DialogFolder, DocumentsWhenThereElseHomeThenTheLastFolderUsed) {
    testing::qt_application();
    const OwnHome home;
    EXPECT_EQ(DialogFolder().folder(), home.path());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    DialogFolder folder;
    EXPECT_EQ(folder.folder(), home.path() + QStringLiteral("/Documents"));
    EXPECT_EQ(folder.proposal(QStringLiteral("a.csv")),
              home.path() + QStringLiteral("/Documents/a.csv"));
    folder.chosen(home.path() + QStringLiteral("/导出/b.csv"));  // no such folder: stays
    EXPECT_EQ(folder.folder(), home.path() + QStringLiteral("/Documents"));
    folder.chosen(home.path() + QStringLiteral("/b.csv"));
    EXPECT_EQ(folder.folder(), home.path());
}

TEST(FileDialog, TheExportOpensInTheDocumentsFolderInChinese) {
    QApplication& application = testing::qt_application();
    const OwnHome home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    QTranslator* chinese = install_qt_translations(application, QLocale(QStringLiteral("zh_CN")));
    ASSERT_NE(chinese, nullptr) << "qt6-translations-l10n is not installed";
    testing::FakeClock clock;
    testing::TempLedger ledger{clock};
    HistoryWindow window(*ledger, {});
    window.open_today();
    QPushButton* export_button = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("导出CSV…")) export_button = button;
    ASSERT_NE(export_button, nullptr);
    const SeenDialog seen = dialog_opened_by([&] { export_button->click(); });
    EXPECT_EQ(seen.folder, home.path() + QStringLiteral("/Documents"));
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("保存(&S)")) ||
                seen.buttons.contains(QStringLiteral("保存")))
        << seen.buttons.join(QStringLiteral("|")).toStdString();

    // After an export the dialog opens where the file went.
    const QString elsewhere = home.path() + QStringLiteral("/账本");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(window.export_to((elsewhere + QStringLiteral("/day.csv")).toStdString()));
    EXPECT_EQ(dialog_opened_by([&] { export_button->click(); }).folder, elsewhere);
    window.hide();
    QCoreApplication::removeTranslator(chinese);
    delete chinese;
}

TEST(QtTranslations, ALanguageWithoutACatalogueLeavesQtEnglish) {
    EXPECT_EQ(install_qt_translations(testing::qt_application(), QLocale(QStringLiteral("tlh"))),
              nullptr);
}

}  // namespace
}  // namespace lanhe
