#include <windows.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "http/page_charset.h"
#include "text/encoding.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

// The character sets pages name, by their code pages. GBK pages never come here (they are
// the program's own texts), but a page may still name them by another spelling.
constexpr std::pair<std::string_view, UINT> CODE_PAGES[] = {
    {"utf-8", CP_UTF8},     {"utf8", CP_UTF8},      {"gbk", 936},
    {"gb2312", 936},        {"cp936", 936},         {"x-gbk", 936},
    {"gb18030", 54936},     {"big5", 950},          {"big5-hkscs", 950},
    {"shift_jis", 932},     {"shift-jis", 932},     {"sjis", 932},
    {"euc-jp", 20932},      {"euc-kr", 949},        {"ks_c_5601-1987", 949},
    {"iso-8859-1", 28591},  {"latin1", 28591},      {"us-ascii", 20127},
    {"ascii", 20127},       {"iso-8859-2", 28592},  {"iso-8859-15", 28605},
    {"koi8-r", 20866},      {"windows-1250", 1250}, {"windows-1251", 1251},
    {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254},
    {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
    {"windows-1258", 1258}, {"windows-874", 874},
};

UINT code_page_of(const Text& charset) {
    const Text name = to_lower_text(charset);
    for (const auto& [known, page] : CODE_PAGES)
        if (known == name) return IsValidCodePage(page) ? page : 0;
    return 0;
}

}  // namespace

bool decode_charset(const Bytes& bytes, const Text& charset, Text& decoded) {
    const UINT page = code_page_of(charset);
    if (page == 0) return false;
    decoded.clear();
    if (bytes.empty()) return true;
    const auto* in = reinterpret_cast<const char*>(bytes.data());
    const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX / 2));
    const int units = MultiByteToWideChar(page, 0, in, length, nullptr, 0);
    if (units <= 0) return true;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(page, 0, in, length, wide.data(), units);
    // Invalid bytes come out as replacement characters: they are skipped, as on Linux.
    std::erase(wide, L'\xFFFD');
    const auto* start = reinterpret_cast<const std::uint8_t*>(wide.data());
    decoded = utf16_to_gbk(Bytes(start, start + wide.size() * sizeof(wchar_t)));
    return true;
}

}  // namespace lanhe
