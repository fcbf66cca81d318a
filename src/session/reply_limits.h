#pragma once
// What the session takes from the service's replies. A sync usually brings a few dozen
// messages and a sync key of about ten pairs of short numbers, tickets are a few hundred
// letters, digits and URL escapes; but an init or a sync of an account with many contacts
// carries every one of them (20,000 contacts come to some 20 MB). A reply past the limits
// counts as no answer, so that what the session keeps stays as it was, and the monitor is
// told (last_sync_reply).
#include <cstddef>
#include <optional>

#include "text/types.h"

namespace lanhe {

class JsonObject;

// The largest init or sync reply body read at all.
inline constexpr std::size_t MAX_REPLY_BYTES = 32u << 20;
// The largest contact look-up reply read at all (one contact is a few hundred bytes).
inline constexpr std::size_t MAX_CONTACT_REPLY_BYTES = 1u << 20;
// The largest sync check reply read at all (the service's is some 40 bytes).
inline constexpr std::size_t MAX_CHECK_REPLY_BYTES = 64u << 10;
// The most messages one sync reply may carry.
inline constexpr int MAX_SYNC_MESSAGES = 500;
// The most pairs a sync key may have, and the most digits of each key and value.
inline constexpr int MAX_SYNC_KEY_PAIRS = 64;
inline constexpr std::size_t MAX_SYNC_KEY_DIGITS = 20;
// The largest picture fetched for a picture message (the preview the service sends is tens
// of kilobytes), and the most picture bytes one sync fetches in all.
inline constexpr std::size_t MAX_PICTURE_BYTES = 2u << 20;
inline constexpr std::size_t MAX_PICTURE_BYTES_PER_SYNC = 16u << 20;
// The longest ticket (skey, wxsid, wxuin, pass_ticket).
inline constexpr std::size_t MAX_TICKET_LENGTH = 512;

// The sync key a reply carries: the "Key_Val" pairs of "SyncKey.List" joined by "|"; empty
// when the reply has none. No value when the list is no array, is longer than
// MAX_SYNC_KEY_PAIRS, or holds a key or value that is not a number of at most
// MAX_SYNC_KEY_DIGITS digits.
std::optional<Text> sync_key_of(const JsonObject& reply);

// The messages of a sync reply's "AddMsgList": 0 when the member is missing or null; no value
// when it is no array or holds more than MAX_SYNC_MESSAGES.
std::optional<int> sync_message_count(const JsonObject& reply);

// Whether a ticket can go into the addresses and bodies of the session's requests unchanged:
// letters, digits and "@%+/=_.*-" only, at most MAX_TICKET_LENGTH of them (empty is fine).
bool is_usable_ticket(const Text& ticket);

}  // namespace lanhe
