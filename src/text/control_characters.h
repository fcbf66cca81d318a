#pragma once
// The service's texts may carry characters that a terminal or a window would obey rather than
// show: control characters (an escape sequence run by the terminal that shows the log, a bell,
// a line cut short), and in a line of the window, direction overrides and invisible characters
// that make one text read as another. These are the rules for both; texts are UTF-8 here.
#include <string>
#include <string_view>

namespace lanhe {

// The mark that stands for a control character in the log: U+FFFD, the replacement character.
inline constexpr std::string_view CONTROL_MARK = "\xEF\xBF\xBD";

// Every C0 control character but the tab, DEL and every C1 control character (U+0080 to
// U+009F) replaced by CONTROL_MARK, so that the text shows that something was there and a
// terminal obeys none of it. Bytes that are no UTF-8 stay as they are.
std::string mark_control_characters(std::string_view utf8);

// A text to show in one line of the window: the control characters above removed, and with them
// the direction embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069), the
// zero-width characters (U+200B to U+200D, U+2060, U+FEFF) and the line and paragraph
// separators (U+2028, U+2029).
std::string shown_line_text(std::string_view utf8);

}  // namespace lanhe
