#pragma once
// Request header lines as the routines build them, before they go to the transfer.
#include <string>
#include <string_view>
#include <vector>

namespace lanhe {

// Splits a header text at its line breaks; empty lines are dropped (one on the wire would
// end the header section).
std::vector<std::string> split_header_lines(const std::string& text);

// Sets one header as a request object does: a header of that name (letter case ignored)
// takes the new value in its place, an empty value removes it, a new name is appended.
void put_header(std::vector<std::string>& lines, const std::string& name, const std::string& value);

// Whether a line of that name (letter case ignored) is among the lines.
bool has_header_line(const std::vector<std::string>& lines, std::string_view name);

// The line with its line breaks taken out: a break inside a header line would let its text
// start a header of its own.
std::string single_line(std::string line);

}  // namespace lanhe
