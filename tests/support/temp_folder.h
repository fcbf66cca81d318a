#pragma once
// A fresh folder of a test server's own under $TMPDIR (or /tmp), named `prefix`-XXXXXX; the
// server removes it when it goes.
#include <string>

namespace lanhe::test {

// Throws, naming `for_what`, when no folder can be made.
std::string made_temp_folder(const std::string& prefix, const std::string& for_what);

}  // namespace lanhe::test
