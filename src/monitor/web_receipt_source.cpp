#include "monitor/web_receipt_source.h"

namespace lanhe {

// The account is read once, by the thread that signed in: the session's texts are not read
// while another thread may be inside one of its operations.
WebReceiptSource::WebReceiptSource(WxSession& session)
    : session_(session), account_{session.user_name, session.nick_name, session.wxuin} {}

bool WebReceiptSource::wait_for_news(int& has_news) {
    const bool alive = session_.sync_check(has_news);
    if (!alive) lost_ = true;
    return alive;
}

bool WebReceiptSource::last_wait_answered() const {
    return session_.last_sync_check_replied();
}

void WebReceiptSource::fetch_news(std::vector<SyncMessage>& messages) {
    session_.sync_messages(messages);
}

SyncReplyCheck WebReceiptSource::last_fetch() const {
    return session_.last_sync_reply();
}

SourceEnd WebReceiptSource::stopped() const {
    if (session_.logged_out()) return SourceEnd::quitting;
    if (lost_) return SourceEnd::lost;
    return session_.last_sync_check_replied() ? SourceEnd::none : SourceEnd::out_of_reach;
}

SourceAccount WebReceiptSource::account() const {
    return account_;
}

std::vector<Contact> WebReceiptSource::known_contacts() const {
    return session_.init_contacts;
}

std::optional<std::vector<Contact>> WebReceiptSource::look_up(const Text& user_name) {
    return session_.look_up_contacts({user_name});
}

}  // namespace lanhe
