#pragma once
// A local server with the routes the request routine tests share.
#include <string>

#include "support/local_server.h"
#include "text/types.h"

namespace lanhe::test {

inline std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The header lines a request carried, without Host, whose port changes with every run.
inline std::vector<std::string> lines_without_host(const ReceivedRequest& request) {
    std::vector<std::string> lines;
    for (const auto& line : request.header_lines())
        if (!line.starts_with("Host: ")) lines.push_back(line);
    return lines;
}

// Routes:
//   /echo (every method)  "ok"
//   /cookies              sets a=1 and b=2 (the second in lower case: set-cookie)
//   /many-cookies         sets c0 .. c99, each with long attributes
//   /redirect             302 to /target, with a body of its own
//   /see-other            303 to /target
//   /target               "target"
//   /missing              404 with the body "not here"
//   /page?charset=X       an HTML page declaring charset X, with Chinese text in it
//   /broken               announces 100 bytes, sends 10 and drops the connection
//   /hold                 keeps its reply back until the server stops (30 s at most)
class FetchTestServer : public LocalServer {
public:
    // The text of /page in UTF-8.
    static constexpr const char* PAGE_TEXT = "澜禾收款";

    explicit FetchTestServer(Scheme scheme = Scheme::http);
};

}  // namespace lanhe::test
