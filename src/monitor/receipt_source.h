#pragma once
// What the monitor needs of a source of receipt notices: a wait for news (the long poll), the
// news itself, whether the source is alive, whose account it watches and why it stopped. The
// web session is one (WebReceiptSource); the monitor's tests drive the loop with their own.
#include <optional>
#include <vector>

#include "session/contacts.h"
#include "session/sync_message.h"
#include "session/sync_reply.h"
#include "text/types.h"

namespace lanhe {

// The account a source watches, kept with every receipt.
struct SourceAccount {
    Text user_name;  // the web user name, "@...", new at every sign-in
    Text nick_name;
    // The account's number, the same at every sign-in: part of each receipt's key.
    Text uin;
};

// Why a source gives no more news.
enum class SourceEnd {
    none,          // alive
    lost,          // the service ended the session: a new sign-in is needed
    out_of_reach,  // the last wait got no answer (network down, a proxy's page)
    quitting,      // the program ended it (the logout)
};

class ReceiptSource {
public:
    virtual ~ReceiptSource() = default;

    // Waits for news, as long as the service holds the request; false once the source is lost
    // (or ended), `has_news` unchanged then. `has_news` becomes 1 when news waits.
    virtual bool wait_for_news(int& has_news) = 0;
    // Whether the last wait got the service's answer.
    virtual bool last_wait_answered() const = 0;
    // Replaces `messages` by what is new; `last_fetch` tells whether the reply was taken.
    virtual void fetch_news(std::vector<SyncMessage>& messages) = 0;
    virtual SyncReplyCheck last_fetch() const = 0;

    // Why no news comes now; a source out of reach may answer again, a lost or ended one
    // never does.
    virtual SourceEnd stopped() const = 0;
    bool alive() const {
        const SourceEnd end = stopped();
        return end == SourceEnd::none || end == SourceEnd::out_of_reach;
    }
    virtual SourceAccount account() const = 0;

    // Who sends the notices: the contacts the source knows from its start, and a question to
    // the service about one more (no value when no usable answer came).
    virtual std::vector<Contact> known_contacts() const = 0;
    virtual std::optional<std::vector<Contact>> look_up(const Text& user_name) = 0;
};

}  // namespace lanhe
