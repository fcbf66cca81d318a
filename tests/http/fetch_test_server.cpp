/*
 * Serves fixed replies from a local HTTP or HTTPS server, so that tests can see how a client
 * handles cookies, redirects, error statuses, page charsets, cut-off bodies and silence. The
 * constructor only registers the routes on the base server's handler table; a test calls start()
 * itself and can add routes of its own before that. The replies depend on the request alone,
 * except that /hold waits on the server object.
 */
#include "fetch_test_server.h"

#include <iconv.h>

namespace lanhe::test {
namespace {

using httplib::Request;
using httplib::Response;

// iconv moves the pointers and lowers the counts as it works, so out_left ends as the room not
// used. PAGE_TEXT has four characters of 3 bytes each: 12 bytes in, a buffer of 24, 8 written, 16
// left over, and the result is cut to 8.
std::string to_gb2312(const std::string& utf8) {
    iconv_t converter = iconv_open("GB2312", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* target = out.data();
    std::size_t out_left = out.size();
    iconv(converter, &in, &in_left, &target, &out_left);
    iconv_close(converter);
    out.resize(out.size() - out_left);
    return out;
}

void page(const Request& req, Response& res) {
    const std::string charset = req.get_param_value("charset");
    const std::string head = charset.empty() ? "<html><head><title>t</title></head>"
                                             : "<html><head><meta http-equiv=\"Content-Type\" "
                                               "content=\"text/html; charset=" +
                                                   charset + "\"></head>";
    // Only the exact lower-case name utf-8 gets UTF-8 bytes; with another name, or with none, the
    // text goes out in GB2312. The Content-Type header names no charset, so the meta tag is the
    // page's only declaration.
    const std::string text =
        charset == "utf-8" ? FetchTestServer::PAGE_TEXT : to_gb2312(FetchTestServer::PAGE_TEXT);
    res.set_content(head + "<body>" + text + "</body></html>", "text/html");
}

}  // namespace

FetchTestServer::FetchTestServer(Scheme scheme) : LocalServer(scheme) {
    auto& routes = handlers();
    const auto ok = [](const Request&, Response& res) { res.set_content("ok", "text/plain"); };
    routes.Get("/echo", ok)
        .Post("/echo", ok)
        .Put("/echo", ok)
        .Delete("/echo", ok)
        .Options("/echo", ok);
    routes.Get("/cookies", [](const Request&, Response& res) {
        res.set_header("Set-Cookie", "a=1; Path=/; HttpOnly");
        // set_header adds a line rather than replacing one, so both cookies go out.
        res.set_header("set-cookie", "b=2");
        res.set_content("cookies", "text/plain");
    });
    routes.Get("/many-cookies", [](const Request&, Response& res) {
        for (int i = 0; i < 100; ++i)
            res.set_header("Set-Cookie", "c" + std::to_string(i) + "=" + std::to_string(i) +
                                             "; Domain=127.0.0.1; Path=/; Expires=Thu, 01 Jan "
                                             "2037 00:00:00 GMT; Secure; HttpOnly");
        res.set_content("many", "text/plain");
    });
    routes.Get("/redirect", [](const Request&, Response& res) {
        // Without a status argument the redirect is a 302. The body set next lets a test tell an
        // unfollowed redirect from the target page.
        res.set_redirect("/target");
        res.set_content("moved", "text/plain");
    });
    routes.Post("/see-other",
                [](const Request&, Response& res) { res.set_redirect("/target", 303); });
    routes.Get("/target",
               [](const Request&, Response& res) { res.set_content("target", "text/plain"); });
    routes.Get("/missing", [](const Request&, Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    routes.Get("/page", page);
    routes.Get("/broken", [](const Request&, Response& res) {
        res.set_content_provider(100, "text/plain",
                                 [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     sink.write("0123456789", 10);
                                     return false;  // the connection drops, 90 bytes short
                                 });
    });
    routes.Get("/hold", [this](const Request&, Response& res) {
        hold(std::chrono::seconds(30));
        res.set_content("late", "text/plain");
    });
}

}  // namespace lanhe::test
