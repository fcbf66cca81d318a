#pragma once
// One HTTP request as it came off the wire and one reply, with the helpers the services use
// to read queries, cookies and headers.
#include <string>
#include <utility>
#include <vector>

namespace sandbox {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
    long seq = 0;
    std::string listener;  // the host setting the request came to ("web", "push", ...)
    std::string method;
    std::string path;    // raw, undecoded
    std::string query;   // raw, without "?"
    HeaderList headers;  // in the order sent
    std::string head;    // the request line and header lines exactly as received, CR LF included
    std::string body;
    long connection = 0;  // the listener's number of the connection it came on, from 1

    // The first header of that name (letter case ignored), empty when missing.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

struct Reply {
    int status = 200;
    HeaderList headers;  // Content-Length and Connection are added when it is sent
    std::string body;
};

Reply text_reply(const std::string& content_type, std::string body, int status = 200);

// Query parameters in their order, raw (undecoded); empty pieces ("?&a=1") are skipped.
HeaderList query_pairs(const std::string& query);
// The raw value of the first parameter of that name; found tells a missing one from an empty.
std::string raw_parameter(const std::string& query, const std::string& name, bool* found = nullptr);
// The percent-decoded value ("+" stays "+": the services' values never hold spaces).
std::string parameter(const std::string& query, const std::string& name, bool* found = nullptr);
std::string percent_decode(const std::string& text);

// name=value items of a Cookie header, in their order.
HeaderList cookie_items(const std::string& cookie_header);

bool iequals(const std::string& a, const std::string& b);
bool is_valid_utf8(const std::string& text);

}  // namespace sandbox
