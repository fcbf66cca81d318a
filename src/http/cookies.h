#pragma once
// The program keeps each session's cookies itself as one cookie text: name=value items
// joined by "; ", without attributes. After every response the cookies the server set are
// collected from its header block and merged into the text held so far.
#include "text/types.h"

namespace lanhe {

// The text before the first "=" of an item, spaces trimmed; an item without "=" is its
// own name.
Text cookie_name(const Text& item);

// The name=value items of every Set-Cookie line (any letter case) of a raw header block,
// in line order, joined by "; ".
Text collect_set_cookies(const Text& header_block);

// Folds `incoming` into `current`: new items first, then the old items whose names are
// not taken yet; "=deleted" items dropped; exact duplicates kept once. All spaces are
// removed from both texts; `current` receives the merged text, which is also returned.
Text merge_cookies(Text& current, Text& incoming);

}  // namespace lanhe
