#pragma once
// Who may send receipts: only the pay-notice account's notices are payments. Anybody can send
// a message that looks like one (a contact, a group), so the sender the service names for the
// message, never a name inside the notice, must be the official WeChat Pay account: known from
// the init's contacts, or asked of the service once per sender it has not named yet.
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "session/contacts.h"
#include "session/sync_message.h"

namespace lanhe {

enum class SenderCheck {
    pay_account,  // the official pay-notice account
    other,        // anybody else: the notice is no payment
    unverified,   // the service could not be asked: kept as a payment, marked
};

// Whether the service describes `contact` as the pay-notice account: an official account
// ("VerifyFlag" not 0) under the name the service gives it ("微信支付", or "微信收款助手",
// which sends the personal QR code's receipts).
bool is_pay_account(const Contact& contact);

// Used by the monitor thread alone.
class ReceiptSenders {
public:
    // Asks the service about one sender; no value when it gave no answer.
    using LookUp = std::function<std::optional<std::vector<Contact>>(const Text& user_name)>;

    ReceiptSenders(const std::vector<Contact>& known, LookUp look_up);

    // Decides about the sender of a receipt-like message. Groups ("@@") are never the
    // account; a sender not known yet is looked up, and the answer kept for the session.
    SenderCheck check(const SyncMessage& message);

private:
    std::unordered_map<Text, bool> is_pay_;  // user name → whether it is the pay account
    LookUp look_up_;
};

}  // namespace lanhe
