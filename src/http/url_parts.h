#pragma once
// The parts of a request address: host, port and the path with its query.
#include "text/types.h"

namespace lanhe {

// The host in lower case; without its ":port" unless `keep_port`. An address without a
// scheme counts as "http://".
Text url_host(const Text& url, bool keep_port = false);

// The port named in the address, else 443 for "https" and 80 for anything else; 0 when the
// named port is not a number.
int url_port(const Text& url);

// Everything from the first "/" after the host, query and fragment included; "/" when
// there is none.
Text url_path(const Text& url);

}  // namespace lanhe
