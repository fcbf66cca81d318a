#pragma once
// One field cut out of a receipt notice, made what the shop reads: the notice's content comes
// HTML-escaped ("&lt;", "&amp;amp;"), so its markers are found in it as it is and each field is
// decoded once, after it has been cut out.
#include <string_view>

#include "text/types.h"

namespace lanhe {

// `raw` (GBK) up to its first NUL (which ends this field only), with the entities "&lt;",
// "&gt;", "&amp;", "&quot;", "&apos;" and "&#N;" / "&#xH;" decoded once; a character with no
// GBK form becomes "?", and anything else that starts with "&" stays as written.
Text notice_field(std::string_view raw);

}  // namespace lanhe
