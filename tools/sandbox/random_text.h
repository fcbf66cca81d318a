#pragma once
// Random identifiers in the shapes the service uses.
#include <string>

namespace sandbox {

// count characters drawn from the alphabet.
std::string random_from(const std::string& alphabet, int count);
std::string random_digits(int count);  // first digit never 0
std::string random_hex(int count, bool upper = false);
std::string random_alnum(int count);

}  // namespace sandbox
