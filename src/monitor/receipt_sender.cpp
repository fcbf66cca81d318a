/*
 * Decides whether a notice's sender counts as the pay account, from a map filled with the known
 * contacts and extended by look-ups. check refuses the plain cases first, then reads the map, and
 * asks the service last.
 */
#include "monitor/receipt_sender.h"

#include <algorithm>

#include "text/encoding.h"

namespace lanhe {

bool is_pay_account(const Contact& contact) {
    static const Text names[] = {gbk("微信支付"), gbk("微信收款助手")};
    return contact.is_official() &&
           std::find(std::begin(names), std::end(names), contact.nick_name) != std::end(names);
}

ReceiptSenders::ReceiptSenders(const std::vector<Contact>& known, LookUp look_up)
    : look_up_(std::move(look_up)) {
    for (const Contact& contact : known) is_pay_[contact.user_name] = is_pay_account(contact);
}

SenderCheck ReceiptSenders::check(const SyncMessage& message) {
    const Text& sender = message.from_user_name;
    // These tests come before the map, so even a known pay account's message is refused when
    // from_other is 0.
    if (sender.empty() || sender.starts_with("@@") || message.from_other == 0)
        return SenderCheck::other;
    if (const auto known = is_pay_.find(sender); known != is_pay_.end())
        return known->second ? SenderCheck::pay_account : SenderCheck::other;
    // An empty look_up_ counts as no answer; neither way of ending unverified puts the sender into
    // the map.
    const auto contacts = look_up_ ? look_up_(sender) : std::nullopt;
    if (!contacts) return SenderCheck::unverified;  // asked again for its next notice
    const auto found = std::find_if(contacts->begin(), contacts->end(),
                                    [&](const Contact& c) { return c.user_name == sender; });
    // A sender the service answered for but did not describe cannot be told apart either.
    if (found == contacts->end()) return SenderCheck::unverified;
    is_pay_[sender] = is_pay_account(*found);
    return is_pay_[sender] ? SenderCheck::pay_account : SenderCheck::other;
}

}  // namespace lanhe
