#pragma once
// The signed-in web session as a source of receipt notices: its sync check is the wait, its
// sync the news.
#include <atomic>

#include "monitor/receipt_source.h"
#include "session/wx_session.h"

namespace lanhe {

// Used by the monitor thread; the quit sequence's logout may end the session meanwhile.
class WebReceiptSource : public ReceiptSource {
public:
    // The session must be signed in and initialised, and outlive the source.
    explicit WebReceiptSource(WxSession& session);

    bool wait_for_news(int& has_news) override;
    bool last_wait_answered() const override;
    void fetch_news(std::vector<SyncMessage>& messages) override;
    SyncReplyCheck last_fetch() const override;
    SourceEnd stopped() const override;
    SourceAccount account() const override;
    std::vector<Contact> known_contacts() const override;
    std::optional<std::vector<Contact>> look_up(const Text& user_name) override;

private:
    WxSession& session_;
    const SourceAccount account_;
    std::atomic<bool> lost_{false};
};

}  // namespace lanhe
