/*
 * Fills in the X's of a name pattern under $TMPDIR, or /tmp when that is unset or empty, through
 * mkdtemp, which also creates the folder, for its owner alone.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace lanhe::test {

std::string made_temp_folder(const std::string& prefix, const std::string& for_what) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a folder for " + for_what);
    return name.data();
}

}  // namespace lanhe::test
