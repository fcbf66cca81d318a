#include "http/object_fetch.h"
#include "http/winhttp_session.h"

namespace lanhe {

// A WinHTTP session of its own. The requests it carries keep no connection open in it (only
// a connection pool's sessions do), so it holds none between calls.
RequestObject::RequestObject() : handle_(open_async_session()) {}

RequestObject::~RequestObject() {
    close_winhttp_handle(handle_);
}

}  // namespace lanhe
