/*
 * Takes a sandbox through a web-chat login and session, one request at a time. The uuid leads to a
 * confirmed poll, its redirect to the ticket reply, and that reply to the keys which the session
 * calls send. Each step leaves its results in public strings for the next, so the calls must be
 * made in that order. Cookies from fetch replies go into one jar shared by the hosts, and the sync
 * key is renewed from the replies to init and sync.
 */
#pragma once
// A small client of the sandbox's web-chat hosts for its own tests: one request per call over
// cpp-httplib, verifying the sandbox's certificate, with a cookie jar merged by name.
#include <httplib.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "support/sandbox_process.h"

namespace lanhe::testing {

// A status of 0 means that no reply came at all, for example after a failed connection or a
// refused certificate.
struct Fetched {
    int status = 0;
    std::string body;
    std::string content_type;
    httplib::Headers headers;
};

// Takes the text from the first left mark to the next right mark after it. A missing mark gives an
// empty string, which looks the same as an empty value.
inline std::string between(const std::string& text, const std::string& left,
                           const std::string& right) {
    const std::size_t start = text.find(left);
    if (start == std::string::npos) return {};
    const std::size_t end = text.find(right, start + left.size());
    if (end == std::string::npos) return {};
    return text.substr(start + left.size(), end - start - left.size());
}

inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains from is not
    // replaced again. An empty from would match without end.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class MiniClient {
public:
    // Only a reference is kept, so the sandbox must outlive the client.
    explicit MiniClient(SandboxProcess& sandbox) : sandbox_(sandbox) {}

    // method "GET" or "POST"; host a host setting name.
    Fetched fetch(const std::string& method, const std::string& host, const std::string& target,
                  const std::string& body = {}, httplib::Headers headers = {},
                  bool send_cookies = true) {
        // The address must have the form name:port: "web.test:8443" gives "web.test" and 8443.
        // Without a colon, stoi would get the whole address.
        const std::string address = sandbox_.host(host);
        const std::string name = address.substr(0, address.find(':'));
        const int port = std::stoi(address.substr(address.find(':') + 1));
        std::unique_ptr<httplib::ClientImpl> client;
        // This host is spoken to over plain HTTP, the others over TLS. SSLClient derives from
        // ClientImpl, so the code after this serves both.
        if (host == "speech_free") {
            client = std::make_unique<httplib::ClientImpl>(name, port);
        } else {
            auto secure = std::make_unique<httplib::SSLClient>(name, port);
            // The server's certificate is checked against the sandbox's own authority;
            // verification would fail without it.
            secure->set_ca_cert_path(sandbox_.ca_path().c_str());
            secure->enable_server_certificate_verification(true);
            client = std::move(secure);
        }
        client->set_read_timeout(30);
        if (send_cookies && !cookie_text().empty()) headers.emplace("Cookie", cookie_text());
        httplib::Result result =
            method == "POST" ? client->Post(target.c_str(), headers, body, "application/json")
                             : client->Get(target.c_str(), headers);
        Fetched fetched;
        if (!result) return fetched;
        fetched.status = result->status;
        fetched.body = result->body;
        fetched.content_type = result->get_header_value("Content-Type");
        fetched.headers = result->headers;
        // The headers are a multimap, so several Set-Cookie lines are each merged. Only the part
        // before the first semicolon is kept; path and expiry are ignored.
        for (const auto& [key, value] : result->headers)
            if (key == "Set-Cookie") merge(value.substr(0, value.find(';')));
        return fetched;
    }

    std::string cookie_text() const {
        std::string text;
        // Cookies come out in the order of their names, as in "a=1; b=2".
        for (const auto& [name, value] : cookies_)
            text += (text.empty() ? "" : "; ") + name + "=" + value;
        return text;
    }

    // The whole QR login up to the ticket reply; the phone confirms on host.
    bool sign_in(const std::string& host = "web") {
        // The order matters: confirming needs the uuid, and the exchange needs the redirect. The
        // first failure ends the login. Here host is the parameter, not the member that
        // wait_confirmed sets.
        return request_code() && sandbox_.control().confirm(host, uuid) && wait_confirmed() &&
               exchange_ticket();
    }

    // The home page and the login script: a fresh uuid.
    bool request_code() {
        // The reply itself is dropped; the call matters for the cookies it may bring.
        fetch("GET", "web", "/");
        uuid = between(fetch("GET", "login", jslogin_target()).body, "uuid = \"", "\"");
        return !uuid.empty();
    }

    // Polls until the login is confirmed (at most a few polls).
    bool wait_confirmed() {
        for (int i = 0; i < 5; ++i) {
            const std::string reply = poll().body;
            // Any other reply uses up one of the five polls; there is no pause between them, so
            // the time taken depends on how long the server holds each one.
            if (reply.rfind("window.code=200;", 0) != 0) continue;
            redirect = between(reply, "redirect_uri=\"", "\"");
            session_host = between(redirect, "//", "/");
            // Later requests go to the host that the redirect named. Any address other than that
            // of "web" counts as the secondary one.
            host = session_host == sandbox_.host("web") ? "web" : "web_secondary";
            return true;
        }
        return false;
    }

    bool exchange_ticket() {
        // Cuts off the scheme and host, since fetch wants only the path and query:
        // "/page?ticket=1" in the example above.
        const std::string target =
            redirect.substr(redirect.find(session_host) + session_host.size());
        const std::string tickets = fetch("GET", host, target).body;
        skey = between(tickets, "<skey>", "</skey>");
        wxsid = between(tickets, "<wxsid>", "</wxsid>");
        wxuin = between(tickets, "<wxuin>", "</wxuin>");
        pass_ticket = between(tickets, "<pass_ticket>", "</pass_ticket>");
        // The fields are overwritten whatever the outcome, so after false they may be empty.
        return between(tickets, "<ret>", "</ret>") == "0";
    }

    std::string jslogin_target() const {
        // The return address is itself a query value, so its slashes and colon are written as %2F
        // and %3A. The fixed time keeps the request the same from run to run.
        return "/jslogin?appid=wx782c26e4c19acffb&redirect_uri=https%3A%2F%2F" +
               sandbox_.host("web") +
               "%2Fcgi-bin%2Fmmwebwx-bin%2Fwebwxnewloginpage&fun=new&lang=zh_CN&_=1608000000000";
    }

    Fetched poll() {
        return fetch("GET", "login",
                     "/cgi-bin/mmwebwx-bin/login?loginicon=true&uuid=" + uuid +
                         "&tip=0&r=123456789&_=1608000000000");
    }

    nlohmann::json init() {
        const std::string body = "{\"BaseRequest\":{\"Uin\":\"" + wxuin + "\",\"Sid\":\"" + wxsid +
                                 "\",\"Skey\":\"" + skey + "\",\"DeviceID\":\"e123456789012345\"}}";
        const Fetched reply = fetch(
            "POST", host,
            "/cgi-bin/mmwebwx-bin/webwxinit?r=-123456789&lang=zh_CN&pass_ticket=" + pass_ticket,
            body);
        // With exceptions off, a body that is not JSON gives a discarded value, which
        // read_sync_key passes over and the caller can test for.
        nlohmann::json document = nlohmann::json::parse(reply.body, nullptr, false);
        read_sync_key(document);
        return document;
    }

    Fetched sync_check(const std::string& push_host = {}) {
        // Unless the caller names a push host, it is the one that belongs to the session's host.
        const std::string push = !push_host.empty() ? push_host
                                 : host == "web"    ? "push"
                                                    : "push_secondary";
        return fetch("GET", push,
                     "/cgi-bin/mmwebwx-bin/synccheck?r=1608000000000&skey=" +
                         replace_all(skey, "@", "%40") + "&sid=" + wxsid + "&uin=" + wxuin +
                         "&deviceid=e123456789012345&synckey=" + replace_all(sync_key, "|", "%7C") +
                         "&_=1608000000001",
                     {}, {{"Referer", "https://" + sandbox_.host(host) + "/"}});
    }

    nlohmann::json sync() {
        nlohmann::json list = nlohmann::json::array();
        std::size_t count = 0;
        for (const auto& [key, value] : sync_pairs_) {
            // A braced list of pairs that each start with a string becomes a JSON object, here
            // {"Key":1,"Val":100}.
            list.push_back({{"Key", key}, {"Val", value}});
            ++count;
        }
        nlohmann::json body = {{"BaseRequest",
                                {{"Uin", std::stoll(wxuin)},
                                 {"Sid", wxsid},
                                 {"Skey", skey},
                                 {"DeviceID", "e123456789012345"}}},
                               {"SyncKey", {{"Count", count}, {"List", list}}},
                               {"rr", -1728123456}};
        const Fetched reply = fetch("POST", host,
                                    "/cgi-bin/mmwebwx-bin/webwxsync?sid=" + wxsid +
                                        "&skey=" + skey + "&pass_ticket=" + pass_ticket,
                                    body.dump());
        nlohmann::json document = nlohmann::json::parse(reply.body, nullptr, false);
        // The reply's key replaces the one just sent, so the next sync goes on from there.
        read_sync_key(document);
        return document;
    }

    Fetched logout() {
        httplib::Headers none;
        // Logout needs a form body, and fetch posts only JSON, hence the separate call.
        return fetch_form(host, "/cgi-bin/mmwebwx-bin/webwxlogout?redirect=1&type=0&skey=" + skey,
                          "sid=" + wxsid + "&uin=" + wxuin);
    }

    Fetched fetch_form(const std::string& host_name, const std::string& target,
                       const std::string& body) {
        // Unlike fetch, this uses TLS for any host, fills in only status and body, and leaves the
        // jar unchanged by the reply's cookies.
        const std::string address = sandbox_.host(host_name);
        httplib::SSLClient client(address.substr(0, address.find(':')),
                                  std::stoi(address.substr(address.find(':') + 1)));
        client.set_ca_cert_path(sandbox_.ca_path().c_str());
        client.enable_server_certificate_verification(true);
        httplib::Result result = client.Post(target.c_str(), {{"Cookie", cookie_text()}}, body,
                                             "application/x-www-form-urlencoded");
        Fetched fetched;
        if (result) {
            fetched.status = result->status;
            fetched.body = result->body;
        }
        return fetched;
    }

    // Empty until the login steps fill them. host is a setting name such as "web", while
    // session_host is an address with its port.
    std::string uuid, redirect, session_host, host, skey, wxsid, wxuin, pass_ticket, sync_key;

private:
    void merge(const std::string& item) {
        // Only the first equals sign divides name from value, so "a=b=c" stores "b=c" under "a".
        const std::string name = item.substr(0, item.find('='));
        const std::string value = item.substr(item.find('=') + 1);
        // The value "deleted" is how a cookie is withdrawn here, because expiry dates are not
        // read.
        if (value == "deleted")
            cookies_.erase(name);
        else
            cookies_[name] = value;
    }

    void read_sync_key(const nlohmann::json& document) {
        // A reply without a key, or with an empty list, leaves the previous key in use.
        if (!document.is_object() || !document.contains("SyncKey") ||
            document["SyncKey"]["List"].empty())
            return;
        sync_pairs_.clear();
        sync_key.clear();
        for (const auto& pair : document["SyncKey"]["List"]) {
            sync_pairs_.emplace_back(pair["Key"].get<long long>(), pair["Val"].get<long long>());
            // The same pairs are kept in two forms: numbers for the body of sync and text for
            // sync_check, where (1, 100) and (2, 200) become "1_100|2_200".
            sync_key += (sync_key.empty() ? "" : "|") + std::to_string(sync_pairs_.back().first) +
                        "_" + std::to_string(sync_pairs_.back().second);
        }
    }

    SandboxProcess& sandbox_;
    std::map<std::string, std::string> cookies_;
    // A vector keeps the pairs in the order the server listed them.
    std::vector<std::pair<long long, long long>> sync_pairs_;
};

}  // namespace lanhe::testing
