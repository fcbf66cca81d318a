#pragma once
// Compact JSON text as a browser's JSON.stringify writes it, and the two number forms the
// document uses.
#include <string>

#include "script/json_document.h"

namespace lanhe {

// No white space, members in order, undefined members left out and undefined elements
// written null; "" for an undefined value. Deep documents are written without recursion.
std::string write_json(const Json& value);

// ECMAScript's Number-to-String: shortest round-trip digits, "1e+21" and "1e-7" forms,
// "null" for values that are not finite.
std::string number_text(double number);

// printf "%.13g", whatever the C locale says about the decimal point.
std::string number_text_13g(double number);

// The number a JSON value holds, as a double (large integers lose precision).
double number_value(const Json& value);

}  // namespace lanhe
