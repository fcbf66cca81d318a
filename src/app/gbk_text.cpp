/*
 * Converts between GBK and QString by way of UTF-8 in a std::string.
 */
#include "gbk_text.h"

#include "text/encoding.h"

namespace lanhe {

QString qstring_from_text(const Text& text) {
    return QString::fromStdString(gbk_to_utf8(text));
}

Text text_from_qstring(const QString& text) {
    return utf8_to_gbk(text.toStdString());
}

}  // namespace lanhe
