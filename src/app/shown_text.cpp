#include "shown_text.h"

#include <QFontMetrics>

namespace lanhe {

void show_text(QLabel& label, const QString& text) {
    label.setText(text);
    label.setAccessibleDescription(text);
}

void show_line(QLabel& label, const QString& text) {
    const QFontMetrics metrics(label.font());
    label.setText(metrics.elidedText(text, Qt::ElideRight, label.width()));
    label.setToolTip(text);
    label.setAccessibleDescription(text);
}

}  // namespace lanhe
