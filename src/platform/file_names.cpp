/*
 * Both directions hand the whole name to the text encoding converters.
 */
#include "platform/file_names.h"

#include "text/encoding.h"

namespace lanhe {

std::string file_name_from_text(const Text& name) {
    return gbk_to_utf8(name);
}

Text text_from_file_name(const std::string& name) {
    return utf8_to_gbk(name);
}

}  // namespace lanhe
