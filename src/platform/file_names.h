#pragma once
// File names cross between the program's GBK texts and the file system's UTF-8 here.
#include <string>

#include "text/types.h"

namespace lanhe {

std::string file_name_from_text(const Text& name);
Text text_from_file_name(const std::string& name);

}  // namespace lanhe
