#pragma once
// An address read by the platform's URL parser (libcurl's on Linux, WinHttpCrackUrl on
// Windows), for the request routine that names each failing step.
#include <optional>
#include <string>

#include "text/types.h"

namespace lanhe {

struct CrackedUrl {
    std::string scheme;  // "http" or "https"
    std::string host;
    int port = 0;       // the scheme's own when the address names none
    std::string path;   // empty or starting with "/"
    std::string query;  // without its "?" and without the fragment; empty when none
};

// The parts of an http or https address; nullopt for any other scheme or an address the
// parser refuses.
std::optional<CrackedUrl> crack_url(const Text& url);

}  // namespace lanhe
