#pragma once
// The window is where the program's GBK texts meet Qt's Unicode strings.
#include <QString>

#include "text/encoding.h"  // gbk, for the window's fixed texts
#include "text/types.h"

namespace lanhe {

QString qstring_from_text(const Text& text);
Text text_from_qstring(const QString& text);

}  // namespace lanhe
