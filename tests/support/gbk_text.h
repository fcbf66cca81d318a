#pragma once
// Tests write their fixed texts in UTF-8; the program's texts are GBK.
#include <string>

#include "text/encoding.h"

namespace lanhe {

inline Text gbk(const std::string& utf8)
{
    return utf8_to_gbk(utf8);
}

}  // namespace lanhe
