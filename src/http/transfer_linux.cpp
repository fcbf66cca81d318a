#include "http/transfer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <curl/curl.h>

#include "http/connection_pool.h"
#include "http/header_lines.h"
#include "http/request_abort.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

// What a hostile server may make us hold in memory for one response.
constexpr std::size_t MAX_HEADER_BLOCK = 1u << 20;
constexpr std::size_t MAX_BODY = 64u << 20;
// How long one wait on the network lasts at most; cancel() wakes it sooner.
constexpr int POLL_MS = 1000;

// Filled by libcurl's callbacks while the exchange runs.
struct Exchange {
    bool follow_redirects = true;
    std::size_t max_body = MAX_BODY;
    bool body_too_long = false;
    std::string block;
    long status = 0;
    bool headers_complete = false;
    bool redirect_pending = false;  // a response that libcurl is about to follow
    Bytes body;
    // Whether sending the request twice does no harm (it carries no body).
    bool repeatable = true;
    bool sent_once = false;
    bool response_began = false;  // to the latest sending of the request
};

long status_of(std::string_view status_line) {
    const auto space = status_line.find(' ');
    if (space == std::string_view::npos) return 0;
    return std::strtol(std::string(status_line.substr(space + 1, 3)).c_str(), nullptr, 10);
}

bool is_followed_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    // Every status line begins a new response (interim, proxy or redirect); only the last
    // one's block is kept.
    if (line.starts_with("HTTP/")) {
        exchange.response_began = true;
        exchange.block.clear();
        exchange.status = status_of(line);
        exchange.headers_complete = false;
        exchange.redirect_pending = false;
    }
    if (exchange.block.size() + line.size() + 1 > MAX_HEADER_BLOCK) return 0;
    // Every line of the block ends in CR LF, whatever the server ended it with, so that
    // the lines (and every cookie on them) split apart.
    if (line.ends_with('\n') && !line.ends_with("\r\n"))
        exchange.block.append(line.substr(0, line.size() - 1)).append("\r\n");
    else
        exchange.block.append(line);
    if (line == "\r\n" || line == "\n") {
        exchange.headers_complete = true;
        exchange.redirect_pending =
            exchange.follow_redirects && is_followed_status(exchange.status) &&
            find_text(exchange.block, "\nLocation:", 0, true) != std::string::npos;
    }
    return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    if (exchange.body.size() + length > exchange.max_body) {
        exchange.body_too_long = true;
        return 0;
    }
    exchange.body.insert(exchange.body.end(), data, data + length);
    return length;
}

curl_slist* slist_of(const std::vector<std::string>& lines, bool& ok) {
    curl_slist* list = nullptr;
    for (const auto& line : lines) {
        curl_slist* longer = curl_slist_append(list, single_line(line).c_str());
        if (!longer) {
            ok = false;
            break;
        }
        list = longer;
    }
    return list;
}

// The caller's lines, plus the removal of every header libcurl would add of its own.
curl_slist* header_list(const TransferRequest& request, bool& ok) {
    std::vector<std::string> lines = request.headers;
    for (const char* own : {"Accept", "Content-Type", "Expect"})
        if (!has_header_line(request.headers, own)) lines.push_back(std::string(own) + ":");
    return slist_of(lines, ok);
}

curl_slist* proxy_header_list(const TransferRequest& request, bool& ok) {
    return slist_of(request.proxy_headers, ok);
}

// A redirect never leaves HTTPS: the headers (Referer with the tickets, the cookies) would
// follow it in the clear.
const char* redirect_protocols(std::string_view url) {
    return to_lower_text(url.substr(0, 8)) == "https://" ? "https" : "http,https";
}

// Called before each sending of the request. libcurl sends a request once more, on a new
// connection, when a kept connection broke before any byte of the response came; the server
// may have acted on the first one all the same, so a request with a body is not repeated: the
// exchange fails instead.
int on_sending(void* user, char*, char*, int, int) {
    auto& exchange = *static_cast<Exchange*>(user);
    const bool repeat = exchange.sent_once && !exchange.response_began;
    if (repeat && !exchange.repeatable) return CURL_PREREQFUNC_ABORT;
    exchange.sent_once = true;
    exchange.response_began = false;
    return CURL_PREREQFUNC_OK;
}

template <typename Value>
bool set(CURL* easy, CURLoption option, Value value) {
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

// A pooled request leaves its connection open for the next one; any other opens its own and
// closes it after the reply.
bool set_connection(CURL* easy, const ConnectionPool::Lease* lease, Exchange& exchange) {
    if (!lease) return set(easy, CURLOPT_FRESH_CONNECT, 1L) && set(easy, CURLOPT_FORBID_REUSE, 1L);
    return set(easy, CURLOPT_SHARE, static_cast<CURLSH*>(lease->shared())) &&
           set(easy, CURLOPT_PREREQFUNCTION, on_sending) &&
           set(easy, CURLOPT_PREREQDATA, &exchange);
}

bool set_request(CURL* easy, const TransferRequest& request, Exchange& exchange) {
    bool ok =
        set(easy, CURLOPT_URL, request.url.c_str()) &&
        set(easy, CURLOPT_PROTOCOLS_STR, "http,https") &&
        set(easy, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols(request.url)) &&
        set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
        set(easy, CURLOPT_NOSIGNAL, 1L) && set(easy, CURLOPT_SSL_VERIFYPEER, 1L) &&
        set(easy, CURLOPT_SSL_VERIFYHOST, 2L) && set(easy, CURLOPT_PROXY, request.proxy.c_str()) &&
        set(easy, CURLOPT_HEADERFUNCTION, on_header) && set(easy, CURLOPT_HEADERDATA, &exchange) &&
        set(easy, CURLOPT_WRITEFUNCTION, on_body) && set(easy, CURLOPT_WRITEDATA, &exchange);
    if (!request.ca_file.empty()) ok = ok && set(easy, CURLOPT_CAINFO, request.ca_file.c_str());
    if (!request.user_agent.empty())
        ok = ok && set(easy, CURLOPT_USERAGENT, request.user_agent.c_str());

    // Never a null body: libcurl would read one from a callback instead.
    const bool with_body = request.send_body && !request.body.empty();
    const char* body = with_body ? reinterpret_cast<const char*>(request.body.data()) : "";
    const auto body_size = static_cast<curl_off_t>(with_body ? request.body.size() : 0);
    if (request.verb == "HEAD") return ok && set(easy, CURLOPT_NOBODY, 1L);
    const bool posts = request.verb == "POST" || request.send_body;
    if (posts) {
        // POST itself (not a custom verb), so that a 301, 302 or 303 continues as GET.
        ok = ok && set(easy, CURLOPT_POST, 1L) && set(easy, CURLOPT_POSTFIELDS, body) &&
             set(easy, CURLOPT_POSTFIELDSIZE_LARGE, body_size);
    } else {
        ok = ok && set(easy, CURLOPT_HTTPGET, 1L);
    }
    // Any other verb, and a GET that carries a body, is named on the request line itself.
    if (request.verb != (posts ? "POST" : "GET"))
        ok = ok && set(easy, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
    return ok;
}

bool set_credentials(CURL* easy, const TransferRequest& request) {
    bool ok = true;
    if (!request.server_user.empty() && !request.server_password.empty())
        ok = set(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) &&
             set(easy, CURLOPT_USERNAME, request.server_user.c_str()) &&
             set(easy, CURLOPT_PASSWORD, request.server_password.c_str());
    if (!request.proxy_user.empty() && !request.proxy_password.empty())
        ok = ok && set(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) &&
             set(easy, CURLOPT_PROXYUSERNAME, request.proxy_user.c_str()) &&
             set(easy, CURLOPT_PROXYPASSWORD, request.proxy_password.c_str());
    return ok;
}

// The connection was made, but no trusted TLS session came of it.
bool is_tls_failure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return true;
        default:
            return false;
    }
}

// No connection came about: the host's or the proxy's name, the port or the proxy failed.
bool is_no_connection(CURLcode code) {
    return code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_RESOLVE_HOST ||
           code == CURLE_COULDNT_CONNECT || code == CURLE_PROXY;
}

bool is_connect_failure(CURLcode code) {
    return code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT ||
           code == CURLE_SEND_ERROR || is_no_connection(code) || is_tls_failure(code);
}

NetworkFailure failure_of(CURLcode code) {
    if (code == CURLE_OK) return NetworkFailure::none;
    if (code == CURLE_OPERATION_TIMEDOUT) return NetworkFailure::time_out;
    if (is_tls_failure(code)) return NetworkFailure::tls;
    if (is_no_connection(code)) return NetworkFailure::no_connection;
    return NetworkFailure::no_answer;
}

TransferStage stage_of_failure(CURL* easy, CURLcode code, const Exchange& exchange) {
    const bool responded =
        exchange.headers_complete && exchange.status >= 200 && !exchange.redirect_pending;
    if (responded) return TransferStage::read;
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer == 0 || is_connect_failure(code)) return TransferStage::send;
    return TransferStage::receive;
}

// Runs the prepared handle to its end, or until the token is cancelled.
TransferStage perform(CURL* easy, CURLM* multi, CancelToken* cancel, Exchange& exchange,
                      NetworkFailure& failure) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return TransferStage::connection;
    if (cancel && !cancel->attach(multi)) {
        curl_multi_remove_handle(multi, easy);
        return TransferStage::cancelled;
    }
    bool cancelled = false;
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (cancel && cancel->cancelled()) {
            cancelled = true;
            break;
        }
        if (running == 0) break;
        if (curl_multi_poll(multi, nullptr, 0, POLL_MS, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && code == CURLE_OK) code = message->data.result;
    if (cancel) cancel->detach(multi);
    curl_multi_remove_handle(multi, easy);
    if (cancelled) return TransferStage::cancelled;
    failure = failure_of(code);
    return code == CURLE_OK ? TransferStage::done : stage_of_failure(easy, code, exchange);
}

TransferStage run_with(CURL* easy, const ConnectionPool::Lease* lease,
                       const TransferRequest& request, Exchange& exchange,
                       NetworkFailure& failure) {
    CURLM* multi = lease ? static_cast<CURLM*>(lease->connections()) : curl_multi_init();
    if (!multi) return TransferStage::connection;
    bool lists_ok = true;
    curl_slist* headers = header_list(request, lists_ok);
    curl_slist* proxy_headers = proxy_header_list(request, lists_ok);
    TransferStage stage = TransferStage::done;
    const TransferLimits& limits = request.limits;
    if (!set_request(easy, request, exchange) || !set_connection(easy, lease, exchange))
        stage = TransferStage::request;
    else if (!set(easy, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_ms) ||
             !set(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) ||
             !set(easy, CURLOPT_LOW_SPEED_TIME, limits.idle_s) ||
             !set(easy, CURLOPT_TIMEOUT, limits.total_s))
        stage = TransferStage::timeouts;
    else if (!set_credentials(easy, request))
        stage = TransferStage::credentials;
    else if (!set(easy, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L) ||
             !set(easy, CURLOPT_MAXREDIRS, 10L))
        stage = TransferStage::redirects;
    else if (!lists_ok || !set(easy, CURLOPT_HTTPHEADER, headers) ||
             !set(easy, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE) ||
             !set(easy, CURLOPT_PROXYHEADER, proxy_headers))
        stage = TransferStage::headers;
    else
        stage = perform(easy, multi, request.cancel, exchange, failure);
    // A pool's multi handle keeps the connection for the next request.
    if (!lease) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    curl_slist_free_all(proxy_headers);
    return stage;
}

// The length a response's headers gave its body, when they gave one past `limit`.
std::size_t announced_length(CURL* easy, std::size_t limit) {
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length > static_cast<curl_off_t>(limit) ? static_cast<std::size_t>(length) : limit + 1;
}

}  // namespace

bool transfer_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

TransferResult run_transfer(const TransferRequest& request) {
    TransferResult result;
    if (!transfer_ready()) {
        result.stage = TransferStage::platform;
        return result;
    }
    std::unique_ptr<ConnectionPool::Lease> lease;
    if (request.connections)
        lease = request.connections->lend(pool_origin(request.url, request.proxy));
    // A caller's own handle carries the request even then: the connections are the pool's.
    CURL* easy = static_cast<CURL*>(request.easy_handle);
    if (!easy && lease) easy = static_cast<CURL*>(lease->request());
    const bool own_handle = !easy;
    if (easy)
        curl_easy_reset(easy);
    else
        easy = curl_easy_init();
    if (!easy) {
        result.stage = TransferStage::session;
        return result;
    }
    Exchange exchange;
    exchange.follow_redirects = request.follow_redirects;
    if (request.max_body != 0) exchange.max_body = std::min(request.max_body, MAX_BODY);
    exchange.repeatable = !request.send_body && (request.verb == "GET" || request.verb == "HEAD");
    result.stage = run_with(easy, lease.get(), request, exchange, result.failure);
    if (exchange.body_too_long) result.too_long = announced_length(easy, exchange.max_body);
    // Nothing of the exchange stays behind in a caller's or the pool's handle, nor a tie to
    // the pool that a caller's handle could outlive.
    if (own_handle) {
        curl_easy_cleanup(easy);
    } else {
        curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
        curl_easy_reset(easy);
    }
    // A body past the limit is no answer, not the start of one.
    if (exchange.body_too_long) {
        result.stage = TransferStage::receive;
        result.failure = NetworkFailure::no_answer;
    }
    if (result.responded()) {
        result.status = exchange.status;
        result.header_block = std::move(exchange.block);
        result.body = std::move(exchange.body);
    }
    return result;
}

}  // namespace lanhe
