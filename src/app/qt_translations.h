#pragma once
// Qt's own texts (the file dialog's buttons, the print dialog, the standard buttons) in the
// user's language: the catalogue of Debian's qt6-translations-l10n for the locale, so that a
// zh_CN desktop sees 保存 and 取消 rather than Save and Cancel.
#include <QLocale>

class QCoreApplication;
class QTranslator;

namespace lanhe {

// Installs Qt's catalogue for `locale` into `application`, which owns it; null when there is
// none for that language (the texts stay English).
QTranslator* install_qt_translations(QCoreApplication& application,
                                     const QLocale& locale = QLocale::system());

}  // namespace lanhe
