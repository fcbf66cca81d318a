#pragma once
// What a control shows, readable by a screen reader too: the control keeps its design name as
// its accessible name, and the text it shows is its accessible description, kept current.
#include <QLabel>
#include <QString>

namespace lanhe {

// Shows `text` in `label` and makes it the label's accessible description.
void show_text(QLabel& label, const QString& text);

}  // namespace lanhe
