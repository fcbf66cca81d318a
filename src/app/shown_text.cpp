#include "shown_text.h"

namespace lanhe {

void show_text(QLabel& label, const QString& text) {
    label.setText(text);
    label.setAccessibleDescription(text);
}

}  // namespace lanhe
