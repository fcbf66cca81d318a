#pragma once
// What a control shows, readable by a screen reader too: the control keeps its design name as
// its accessible name, and the text it shows is its accessible description, kept current.
// Every text may come from the service, so it is shown as plain text, never as markup (a
// picture tag would be loaded, a style hide the rest), and without the characters that would
// change its line rather than show (control characters, direction overrides, invisible ones).
#include <QLabel>
#include <QString>

namespace lanhe {

// `text` as one line of the window shows it: see shown_line_text.
QString shown_line(const QString& text);

// A tool tip (or the tray icon's tip) that shows `text` as it is, on one line: tips are taken
// as markup when they look like it, so a text that could goes in as an escaped paragraph.
QString plain_tip(const QString& text);

// Shows `text` in `label` as plain text and makes it the label's accessible description.
void show_text(QLabel& label, const QString& text);

}  // namespace lanhe
