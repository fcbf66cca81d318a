/*
 * Searches a page's opening bytes with one pattern for a charset name.
 */
#include "http/page_charset.h"

#include "text/regex_object.h"

namespace lanhe {
namespace {

constexpr std::size_t CHARSET_SCAN = 1024;

}  // namespace

Text declared_charset(const Text& page) {
    RegexObject regex;
    // The optional non-word character admits a quote, so charset="gbk" captures gbk.
    if (!regex.execute("<meta.+?charset=[^\\w]?([-\\w]+)", page.substr(0, CHARSET_SCAN)) ||
        regex.match_count() < 1)
        return {};
    return regex.get_submatch(1, 1);
}

}  // namespace lanhe
