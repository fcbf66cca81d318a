/*
 * Splits an http or https address with libcurl's URL parser, copies the parts into a `CrackedUrl`
 * and frees libcurl's strings on success and failure alike.
 */
#include <curl/curl.h>

#include <cstdlib>

#include "http/crack_url.h"

namespace lanhe {

std::optional<CrackedUrl> crack_url(const Text& url) {
    CURLU* parts = curl_url();
    if (!parts) return std::nullopt;
    std::optional<CrackedUrl> result;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    char* path = nullptr;
    char* query = nullptr;
    // The parser is told to accept any scheme; the last test narrows it to two. An https address
    // without a port yields 443.
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_PATH, &path, 0) == CURLUE_OK &&
        (std::string(scheme) == "http" || std::string(scheme) == "https")) {
        result = CrackedUrl{scheme, host, std::atoi(port), path, ""};
        // Fails when there is no query, which leaves the field empty.
        if (curl_url_get(parts, CURLUPART_QUERY, &query, 0) == CURLUE_OK) result->query = query;
    }
    // Parts never reached are still null, which `curl_free` ignores.
    for (char* part : {scheme, host, port, path, query}) curl_free(part);
    curl_url_cleanup(parts);
    return result;
}

}  // namespace lanhe
