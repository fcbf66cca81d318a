// The transfer engine on WinHTTP, in asynchronous mode: every step (send, the response's
// headers, each read) completes through the status callback, and the calling thread waits for
// that completion, for the request's cancel event and for the end of the total limit at once,
// so that a cancel ends the request at once whatever the network does.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string_view>

#include "http/connection_pool.h"
#include "http/header_lines.h"
#include "http/request_abort.h"
#include "http/transfer.h"
#include "http/winhttp_session.h"
#include "text/base64.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

// What a hostile server may make us hold in memory for one response.
constexpr std::size_t MAX_HEADER_BLOCK = 1u << 20;
constexpr std::size_t MAX_BODY = 64u << 20;
constexpr DWORD READ_CHUNK = 64 * 1024;
constexpr DWORD MAX_REDIRECTS = 10;

// What the status callback reports of the step in flight. The callback may still run after
// the request gave up waiting (a cancel, the total limit), so the exchange is held by the
// request and by its handle, and freed by whichever lets go last: the handle lets go when it
// reports that it is closing, its last callback.
struct Exchange {
    std::atomic<int> holders{1};
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // set on every report
    std::atomic<bool> completed{false};                          // the step in flight
    std::atomic<bool> sent{false};                               // the request went out
    DWORD error = 0;  // of the step that failed; 0 when it completed
    DWORD read = 0;   // bytes available, or read by the latest read
    Bytes body_out;   // the request body, which WinHTTP reads while sending
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(READ_CHUNK);

    ~Exchange() {
        if (done) CloseHandle(done);
    }
};

void release(Exchange* exchange) {
    if (--exchange->holders == 0) delete exchange;
}

void complete(Exchange& exchange, DWORD error) {
    exchange.error = error;
    exchange.completed = true;
    SetEvent(exchange.done);
}

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* exchange = reinterpret_cast<Exchange*>(context);
    if (!exchange) return;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_REQUEST_SENT:
            exchange->sent = true;
            SetEvent(exchange->done);
            break;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            complete(*exchange, 0);
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            exchange->read = *static_cast<const DWORD*>(info);
            complete(*exchange, 0);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            exchange->read = length;
            complete(*exchange, 0);
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
            const DWORD error = static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError;
            complete(*exchange, error != 0 ? error : ERROR_WINHTTP_INTERNAL_ERROR);
            break;
        }
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            release(exchange);
            break;
        default:
            break;
    }
}

bool is_tls_failure(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
            return true;
        default:
            return false;
    }
}

NetworkFailure failure_of(DWORD error) {
    if (error == ERROR_WINHTTP_TIMEOUT) return NetworkFailure::time_out;
    if (is_tls_failure(error)) return NetworkFailure::tls;
    if (error == ERROR_WINHTTP_NAME_NOT_RESOLVED || error == ERROR_WINHTTP_CANNOT_CONNECT)
        return NetworkFailure::no_connection;
    return NetworkFailure::no_answer;
}

// The header lines as one block for WinHttpAddRequestHeaders. A line without a value is left
// out, as libcurl leaves it out.
std::string request_header_block(const std::vector<std::string>& lines) {
    std::string block;
    for (const std::string& line : lines) {
        const std::string single = single_line(line);
        const std::size_t colon = single.find(':');
        if (colon == std::string::npos || trim_spaces(single.substr(colon + 1)).empty()) continue;
        block += single + "\r\n";
    }
    return block;
}

// The final response's status line and headers, raw, each line ending in CR LF and the block
// in an empty line; empty when they cannot be read or pass `limit`.
std::string response_header_block(HINTERNET request, std::size_t limit) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0 || size / 2 > limit) return {};
    std::wstring wide(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             wide.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return {};
    wide.resize(size / sizeof(wchar_t));
    std::string block = narrow_bytes(wide);
    while (block.ends_with("\r\n")) block.resize(block.size() - 2);
    return block.empty() ? block : block + "\r\n\r\n";
}

DWORD number_header(HINTERNET request, DWORD query) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (!WinHttpQueryHeaders(request, query | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &value, &size, WINHTTP_NO_HEADER_INDEX))
        return 0;
    return value;
}

long response_status(HINTERNET request) {
    return static_cast<long>(number_header(request, WINHTTP_QUERY_STATUS_CODE));
}

std::size_t announced_length(HINTERNET request) {
    return number_header(request, WINHTTP_QUERY_CONTENT_LENGTH);
}

bool is_followed_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A redirect from HTTPS to plain HTTP, which WinHTTP hands back instead of following it.
bool leaves_https(const std::string& block, long status) {
    if (!is_followed_status(status)) return false;
    const std::size_t line = find_text(block, "\r\nLocation:", 0, true);
    if (line == std::string::npos) return false;
    const std::size_t value = line + std::string_view("\r\nLocation:").size();
    const std::string location =
        trim_spaces(block.substr(value, block.find("\r\n", value) - value));
    return to_lower_text(location).starts_with("http:");
}

// One request's handles and the state of its exchange.
class WinHttpExchange {
public:
    WinHttpExchange(const TransferRequest& request, HINTERNET session)
        : request_(request), session_(session), exchange_(new Exchange) {}
    ~WinHttpExchange() {
        if (request_handle_) WinHttpCloseHandle(request_handle_);
        if (connect_) WinHttpCloseHandle(connect_);
        if (cancel_event_) {
            if (request_.cancel) request_.cancel->detach(cancel_event_);
            CloseHandle(cancel_event_);
        }
        release(exchange_);
    }
    WinHttpExchange(const WinHttpExchange&) = delete;
    WinHttpExchange& operator=(const WinHttpExchange&) = delete;

    TransferStage run(bool pooled, TransferResult& result);

private:
    enum class Wait { done, cancelled, too_long };

    TransferStage open(bool pooled);
    bool set_options(bool pooled);
    bool set_credentials();
    bool add_headers();
    Wait wait_step();
    TransferStage step_failure(TransferStage stage, Wait wait, TransferResult& result);
    TransferStage exchange(TransferResult& result);
    TransferStage read_body(TransferResult& result);

    const TransferRequest& request_;
    HINTERNET session_;
    Exchange* exchange_;
    HINTERNET connect_ = nullptr;
    HINTERNET request_handle_ = nullptr;
    HANDLE cancel_event_ = nullptr;
    bool secure_ = false;
    ULONGLONG deadline_ = 0;
    DWORD connect_ms_ = 0;
    DWORD idle_ms_ = 0;
};

template <typename Value>
bool set_option(HINTERNET handle, DWORD option, Value value) {
    return WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

TransferStage WinHttpExchange::open(bool pooled) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength =
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    const std::wstring url = widen_bytes(request_.url);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
        return TransferStage::request;
    secure_ = parts.nScheme == INTERNET_SCHEME_HTTPS;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
    const std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    object += extra.substr(0, extra.find(L'#'));  // the fragment stays with the client
    if (object.empty() || object[0] != L'/') object.insert(0, L"/");

    // The scheme's own port is left to WinHTTP, so that neither the Host line nor the address
    // a proxy is asked for names it (as libcurl leaves it out).
    const INTERNET_PORT default_port =
        secure_ ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    const INTERNET_PORT port = parts.nPort == default_port ? INTERNET_DEFAULT_PORT : parts.nPort;
    connect_ = WinHttpConnect(session_, host.c_str(), port, 0);
    if (!connect_) return TransferStage::connection;
    const std::wstring verb = widen_bytes(request_.verb);
    request_handle_ =
        WinHttpOpenRequest(connect_, verb.c_str(), object.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES,
                           (secure_ ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                               WINHTTP_FLAG_ESCAPE_DISABLE_QUERY);
    if (!request_handle_) return TransferStage::request;
    // From here the handle holds the exchange too, until it reports that it is closing.
    auto context = reinterpret_cast<DWORD_PTR>(exchange_);
    if (!set_option(request_handle_, WINHTTP_OPTION_CONTEXT_VALUE, context) ||
        WinHttpSetStatusCallback(request_handle_, on_status,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                     WINHTTP_CALLBACK_FLAG_SEND_REQUEST |
                                     WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return TransferStage::request;
    ++exchange_->holders;
    return set_options(pooled) ? TransferStage::done : TransferStage::request;
}

// The program keeps its cookies itself; a request off the pool leaves no connection open.
bool WinHttpExchange::set_options(bool pooled) {
    DWORD disabled = WINHTTP_DISABLE_COOKIES;
    if (!request_.follow_redirects) disabled |= WINHTTP_DISABLE_REDIRECTS;
    if (!pooled) disabled |= WINHTTP_DISABLE_KEEP_ALIVE;
    return set_option(request_handle_, WINHTTP_OPTION_DISABLE_FEATURE, disabled);
}

// The user and password of a "Proxy-Authorization: Basic ..." line.
bool basic_credentials(const std::string& line, std::string& user, std::string& password) {
    constexpr std::string_view prefix = "proxy-authorization: basic ";
    if (to_lower_text(std::string_view(line).substr(0, prefix.size())) != prefix) return false;
    const Bytes decoded = base64_decode(trim_spaces(line.substr(prefix.size())));
    const std::string pair(decoded.begin(), decoded.end());
    const std::size_t colon = pair.find(':');
    if (colon == std::string::npos) return false;
    user = pair.substr(0, colon);
    password = pair.substr(colon + 1);
    return true;
}

// Server credentials go out on the first request, as Basic. Proxy credentials go to the
// proxy alone: as a header line of a plain request (which the proxy reads), and to a proxy
// tunnelling HTTPS through WinHTTP's own credentials, never into the tunnel.
bool WinHttpExchange::set_credentials() {
    if (request_.proxy.empty() || !secure_) return true;
    std::string user = request_.proxy_user;
    std::string password = request_.proxy_password;
    for (const std::string& line : request_.proxy_headers) basic_credentials(line, user, password);
    if (user.empty() || password.empty()) return true;
    const std::wstring wide_user = widen_bytes(user);
    const std::wstring wide_password = widen_bytes(password);
    return WinHttpSetCredentials(request_handle_, WINHTTP_AUTH_TARGET_PROXY,
                                 WINHTTP_AUTH_SCHEME_BASIC, wide_user.c_str(),
                                 wide_password.c_str(), nullptr) != FALSE;
}

std::string basic_line(const char* name, const std::string& user, const std::string& password) {
    const std::string pair = user + ":" + password;
    return std::string(name) + ": Basic " + base64_encode(Bytes(pair.begin(), pair.end()));
}

bool WinHttpExchange::add_headers() {
    std::vector<std::string> lines;
    if (!request_.user_agent.empty() && !has_header_line(request_.headers, "User-Agent"))
        lines.push_back("User-Agent: " + request_.user_agent);
    lines.insert(lines.end(), request_.headers.begin(), request_.headers.end());
    if (!request_.server_user.empty() && !request_.server_password.empty())
        lines.push_back(
            basic_line("Authorization", request_.server_user, request_.server_password));
    if (!request_.proxy.empty() && !secure_) {
        lines.insert(lines.end(), request_.proxy_headers.begin(), request_.proxy_headers.end());
        if (!request_.proxy_user.empty() && !request_.proxy_password.empty())
            lines.push_back(
                basic_line("Proxy-Authorization", request_.proxy_user, request_.proxy_password));
    }
    const std::wstring block = widen_bytes(request_header_block(lines));
    if (block.empty()) return true;
    return WinHttpAddRequestHeaders(request_handle_, block.c_str(),
                                    static_cast<DWORD>(block.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD) != FALSE;
}

// Waits for the step in flight to complete, the cancel or the end of a limit: the connect
// limit until the request went out, then the idle limit from the latest report on, never
// past the total limit. The limits are kept here, not left to WinHTTP's time-outs alone,
// which wine does not apply to every step.
WinHttpExchange::Wait WinHttpExchange::wait_step() {
    const HANDLE handles[] = {exchange_->done, cancel_event_};
    const DWORD count = cancel_event_ ? 2 : 1;
    ULONGLONG since = GetTickCount64();
    while (!exchange_->completed) {
        const ULONGLONG now = GetTickCount64();
        const ULONGLONG end =
            std::min(deadline_, since + (exchange_->sent ? idle_ms_ : connect_ms_));
        if (now >= end) return Wait::too_long;
        const DWORD woken =
            WaitForMultipleObjects(count, handles, FALSE, static_cast<DWORD>(end - now));
        if (woken == WAIT_OBJECT_0 + 1) return Wait::cancelled;
        if (woken == WAIT_OBJECT_0) since = GetTickCount64();
    }
    exchange_->completed = false;
    return Wait::done;
}

TransferStage WinHttpExchange::step_failure(TransferStage stage, Wait wait,
                                            TransferResult& result) {
    if (wait == Wait::cancelled) return TransferStage::cancelled;
    const DWORD error = wait == Wait::too_long ? ERROR_WINHTTP_TIMEOUT : exchange_->error;
    result.failure = failure_of(error);
    // A request that never got through (no connection, no secure one) failed in sending.
    if (result.failure == NetworkFailure::no_connection || result.failure == NetworkFailure::tls ||
        !exchange_->sent)
        return TransferStage::send;
    return stage == TransferStage::send ? TransferStage::receive : stage;
}

// Sends the request and waits for the final response's headers.
TransferStage WinHttpExchange::exchange(TransferResult& result) {
    Bytes& body = exchange_->body_out;
    if (request_.send_body && request_.verb != "HEAD") body = request_.body;
    const auto length = static_cast<DWORD>(body.size());
    if (!WinHttpSendRequest(request_handle_, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            body.empty() ? WINHTTP_NO_REQUEST_DATA : body.data(), length, length,
                            0)) {
        exchange_->error = GetLastError();
        return step_failure(TransferStage::send, Wait::done, result);
    }
    Wait wait = wait_step();
    if (wait != Wait::done || exchange_->error)
        return step_failure(TransferStage::send, wait, result);
    if (!WinHttpReceiveResponse(request_handle_, nullptr)) {
        exchange_->error = GetLastError();
        return step_failure(TransferStage::receive, Wait::done, result);
    }
    wait = wait_step();
    if (wait != Wait::done || exchange_->error)
        return step_failure(TransferStage::receive, wait, result);

    result.header_block = response_header_block(request_handle_, MAX_HEADER_BLOCK);
    result.status = response_status(request_handle_);
    if (result.header_block.empty() || result.status == 0) {
        result.failure = NetworkFailure::no_answer;
        return TransferStage::receive;
    }
    // A redirect never leaves HTTPS (the headers, Referer with the tickets and the cookies,
    // would follow it in the clear); as with libcurl, such a redirect fails the exchange.
    if (request_.follow_redirects && secure_ && leaves_https(result.header_block, result.status)) {
        result.failure = NetworkFailure::no_answer;
        return TransferStage::send;
    }
    return TransferStage::done;
}

// Reads what has arrived, as it arrives: a read for more than is there would wait for the
// rest, and what came before a broken-off body would be lost with it.
TransferStage WinHttpExchange::read_body(TransferResult& result) {
    const std::size_t limit =
        request_.max_body != 0 ? std::min(request_.max_body, MAX_BODY) : MAX_BODY;
    for (;;) {
        if (!WinHttpQueryDataAvailable(request_handle_, nullptr)) {
            exchange_->error = GetLastError();
            return step_failure(TransferStage::read, Wait::done, result);
        }
        Wait wait = wait_step();
        if (wait != Wait::done || exchange_->error)
            return step_failure(TransferStage::read, wait, result);
        if (exchange_->read == 0) return TransferStage::done;
        const DWORD available = std::min(exchange_->read, READ_CHUNK);
        if (!WinHttpReadData(request_handle_, exchange_->buffer.get(), available, nullptr)) {
            exchange_->error = GetLastError();
            return step_failure(TransferStage::read, Wait::done, result);
        }
        wait = wait_step();
        if (wait != Wait::done || exchange_->error)
            return step_failure(TransferStage::read, wait, result);
        if (exchange_->read == 0) return TransferStage::done;
        if (result.body.size() + exchange_->read > limit) {
            const std::size_t announced = announced_length(request_handle_);
            result.too_long = announced > limit ? announced : limit + 1;
            return TransferStage::done;
        }
        const char* data = exchange_->buffer.get();
        result.body.insert(result.body.end(), data, data + exchange_->read);
    }
}

TransferStage WinHttpExchange::run(bool pooled, TransferResult& result) {
    if (!exchange_->done) return TransferStage::connection;
    if (request_.cancel) {
        cancel_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!cancel_event_) return TransferStage::connection;
        if (!request_.cancel->attach(cancel_event_)) return TransferStage::cancelled;
    }
    const TransferStage opened = open(pooled);
    if (opened != TransferStage::done) return opened;
    const TransferLimits& limits = request_.limits;
    connect_ms_ = static_cast<DWORD>(limits.connect_ms);
    idle_ms_ = static_cast<DWORD>(limits.idle_s * 1000);
    const auto connect = static_cast<int>(connect_ms_);
    const auto idle = static_cast<int>(idle_ms_);
    if (!WinHttpSetTimeouts(request_handle_, connect, connect, idle, idle))
        return TransferStage::timeouts;
    deadline_ = GetTickCount64() + static_cast<ULONGLONG>(limits.total_s) * 1000;
    if (!set_credentials()) return TransferStage::credentials;
    if (!set_option(request_handle_, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, MAX_REDIRECTS))
        return TransferStage::redirects;
    // WinHTTP itself never follows a redirect out of HTTPS.
    if (!set_option(request_handle_, WINHTTP_OPTION_REDIRECT_POLICY,
                    static_cast<DWORD>(WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP)))
        return TransferStage::redirects;
    if (!add_headers()) return TransferStage::headers;
    const TransferStage answered = exchange(result);
    if (answered != TransferStage::done || request_.verb == "HEAD") return answered;
    return read_body(result);
}

// A kept connection that the host closed while it was idle breaks the next request on it
// before any answer. A request without a body is then sent once more, on a new connection, as
// libcurl does; WinHTTP does not tell whether the connection was a kept one, so any request of
// a pool that broke so is. A request with a body is never sent twice.
bool send_again(const TransferRequest& request, const TransferResult& result) {
    const bool repeatable = !request.send_body && (request.verb == "GET" || request.verb == "HEAD");
    const bool broke =
        (result.stage == TransferStage::send || result.stage == TransferStage::receive) &&
        result.failure == NetworkFailure::no_answer;
    return repeatable && broke;
}

TransferResult transfer_on(const TransferRequest& request, HINTERNET session, bool pooled) {
    TransferResult result;
    {
        WinHttpExchange exchange(request, session);
        result.stage = exchange.run(pooled, result);
    }
    // A body past the limit is no answer, not the start of one.
    if (result.too_long != 0) {
        result.stage = TransferStage::receive;
        result.failure = NetworkFailure::no_answer;
    }
    if (!result.responded()) {
        result.status = 0;
        result.header_block.clear();
        result.body.clear();
    } else {
        result.failure = NetworkFailure::none;
    }
    return result;
}

}  // namespace

bool transfer_ready() {
    return true;
}

TransferResult run_transfer(const TransferRequest& request) {
    // A proxy is a session's (wine takes none per request), so a request through one has a
    // session of its own. Otherwise the pool's session keeps the connections; without a pool
    // a caller's request object carries the request, else a session of its own.
    const bool direct = request.proxy.empty();
    std::unique_ptr<ConnectionPool::Lease> lease;
    if (request.connections && direct)
        lease = request.connections->lend(pool_origin(request.url, request.proxy));
    HINTERNET session = nullptr;
    if (lease)
        session = static_cast<HINTERNET>(lease->connections());
    else if (direct)
        session = static_cast<HINTERNET>(request.easy_handle);
    HINTERNET own_session = nullptr;
    if (!session) session = own_session = static_cast<HINTERNET>(open_async_session(request.proxy));
    if (!session) {
        TransferResult result;
        result.stage = TransferStage::session;
        return result;
    }
    TransferResult result = transfer_on(request, session, lease != nullptr);
    if (lease && send_again(request, result)) result = transfer_on(request, session, true);
    if (own_session) WinHttpCloseHandle(own_session);
    return result;
}

}  // namespace lanhe
