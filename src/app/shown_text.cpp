#include "shown_text.h"

#include "text/control_characters.h"

namespace lanhe {

QString shown_line(const QString& text) {
    return QString::fromStdString(shown_line_text(text.toStdString()));
}

QString plain_tip(const QString& text) {
    const QString shown = shown_line(text);
    // Without "<" or "&" a tip is never taken as markup, and it goes as it is: so it reads the
    // same to a tray host that shows the tip as plain text.
    if (!shown.contains(u'<') && !shown.contains(u'&')) return shown;
    return QStringLiteral("<p style='white-space:pre'>") + shown.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void show_text(QLabel& label, const QString& text) {
    const QString shown = shown_line(text);
    label.setTextFormat(Qt::PlainText);
    label.setText(shown);
    label.setAccessibleDescription(shown);
}

}  // namespace lanhe
