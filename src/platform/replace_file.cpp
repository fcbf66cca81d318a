#include "platform/replace_file.h"

#include <cctype>

namespace lanhe {
namespace {

constexpr std::size_t TEMP_SUFFIX = 7;  // "." and the six characters of the temporary's name

}  // namespace

bool is_replacement_temporary(const std::string& name, const std::vector<std::string>& endings) {
    if (name.size() <= TEMP_SUFFIX || name[name.size() - TEMP_SUFFIX] != '.') return false;
    const std::string_view suffix = std::string_view(name).substr(name.size() - TEMP_SUFFIX + 1);
    for (const char c : suffix)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    const std::string_view stem = std::string_view(name).substr(0, name.size() - TEMP_SUFFIX);
    for (const std::string& ending : endings)
        if (stem.ends_with(ending)) return true;
    return false;
}

}  // namespace lanhe
