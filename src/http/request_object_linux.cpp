#include <curl/curl.h>

#include "http/object_fetch.h"
#include "http/transfer.h"

namespace lanhe {

// A libcurl handle, reset before every request it carries.
RequestObject::RequestObject() : handle_(transfer_ready() ? curl_easy_init() : nullptr) {}

RequestObject::~RequestObject() {
    curl_easy_cleanup(static_cast<CURL*>(handle_));
}

}  // namespace lanhe
