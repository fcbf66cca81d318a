#pragma once
// The window is where the program's GBK texts meet Qt's Unicode strings.
#include <QString>
#include <string_view>

#include "text/types.h"

namespace lanhe {

QString qstring_from_text(const Text& text);
Text text_from_qstring(const QString& text);

// A fixed text of the program, written in UTF-8 in the source, as GBK.
Text gbk(std::string_view utf8);

}  // namespace lanhe
