#pragma once
// Small readings of the service's replies, shared by the protocol steps.
#include "script/json_object.h"
#include "text/types.h"

namespace lanhe {

// The login state a poll reply names: whichever of "408", "201", "200" and "400" comes first
// in it, as LOGIN_WAITING, LOGIN_SCANNED, LOGIN_CONFIRMED or LOGIN_EXPIRED; LOGIN_NO_CODE when
// none occurs.
int first_login_code(const Text& reply);

// The text at `path` of a reply with each NUL in it kept as a NUL byte (the plain reading
// ends a text at its first NUL): a message whose payer's remark holds one keeps the rest of
// its content, so that the NUL ends that field only. Other values read as get_text has them.
Text text_keeping_zeros(const JsonObject& reply, const Text& path);

// A fresh device id: "e" and 15 random digits.
Text make_device_id();

}  // namespace lanhe
