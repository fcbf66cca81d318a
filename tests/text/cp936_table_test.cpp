// GBK conversion against the reference table of code page 936 (data/cp936_table.txt,
// written by data/make_cp936_table.py from Microsoft's published table). Undefined codes
// (the user-defined areas and unassigned positions) hold no character in the reference,
// in glibc or in the program: they read as "?".
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "text/encoding.h"

namespace lanhe {
namespace {

// Both arrays of the table start out zeroed, so a position that was not filled reads as undefined
// without further work.
constexpr std::uint16_t UNDEFINED = 0;

struct Cp936Table {
    // Indexed by the whole double-byte code; only leads 81-FE and valid trails are filled.
    std::array<std::uint16_t, 0x10000> to_unicode{};
    // Indexed by the UTF-16 unit; holds the double-byte code with the lead in the high byte, or 0
    // where the reference has none.
    std::array<std::uint16_t, 0x10000> from_unicode{};
    int defined = 0;
};

// Reads the file on the first call and shares the result among the tests. A file that cannot be
// opened gives an empty table rather than an error, which ReferenceIsComplete then reports through
// the count.
const Cp936Table& reference() {
    static const Cp936Table table = [] {
        Cp936Table made;
        std::ifstream file(LANHE_SOURCE_DIR "/tests/text/data/cp936_table.txt");
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string field;
            fields >> field;
            const int lead = std::stoi(field, nullptr, 16);
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                // The order of the two conditions matters: a row has no field for trail 7F, so
                // nothing may be read there, or the later fields would land one trail too low. A
                // row thus holds its lead and 190 fields.
                if (trail == 0x7F || !(fields >> field)) continue;
                if (field == "----") continue;
                const auto unit = static_cast<std::uint16_t>(std::stoi(field, nullptr, 16));
                const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
                made.to_unicode[code] = unit;
                // Two codes for one character would leave just the later one here. The round-trip
                // test at the end relies on there being no such pair.
                made.from_unicode[unit] = code;
                ++made.defined;
            }
        }
        return made;
    }();
    return table;
}

// Low byte first, and without a terminator, which utf16_to_gbk does not need.
Bytes utf16_unit(std::uint16_t unit) {
    return {static_cast<std::uint8_t>(unit & 0xFF), static_cast<std::uint8_t>(unit >> 8)};
}

// The one UTF-16 unit before the terminating zero; FFFF for anything else.
std::uint16_t single_unit(const Bytes& utf16) {
    // Four bytes are one unit and the zero unit after it, so a code that was read as two
    // characters does not pass.
    const bool single = utf16.size() == 4 && utf16[2] == 0 && utf16[3] == 0;
    return single ? static_cast<std::uint16_t>(utf16[0] | utf16[1] << 8) : 0xFFFF;
}

TEST(Cp936Table, ReferenceIsComplete) {
    EXPECT_EQ(reference().defined, 21791);
}

TEST(Cp936Table, EveryDoubleByteCodeReadsAsTheReferenceHasIt) {
    const Cp936Table& table = reference();
    int undefined = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const Text code{static_cast<char>(lead), static_cast<char>(trail)};
            const std::uint16_t expected = table.to_unicode[lead << 8 | trail];
            if (expected == UNDEFINED) ++undefined;
            const std::uint16_t got = single_unit(gbk_to_utf16(code));
            // ASSERT stops at the first mismatch; a systematic error would otherwise print
            // thousands of failures.
            ASSERT_EQ(got, expected == UNDEFINED ? u'?' : expected)
                << std::hex << "code " << lead << trail;
        }
    }
    // 126 leads (81 to FE) times 190 trails (40 to FE without 7F) make 23940 codes. Less the 21791
    // defined ones, 2149 must have read as "?".
    EXPECT_EQ(undefined, 23940 - 21791);
}

TEST(Cp936Table, EveryCharacterOfTheBasicPlaneWritesAsTheReferenceHasIt) {
    const Cp936Table& table = reference();
    for (std::uint32_t unit = 0x80; unit <= 0xFFFF; ++unit) {
        // Surrogates stand for no character on their own; encoding_test.cpp covers them.
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        const std::uint16_t code = table.from_unicode[unit];
        Text expected = code == 0
                            ? Text("?")
                            : Text{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        // The reference has no entry for this character, so the line above would expect "?".
        if (unit == 0x20AC) expected = "\x80";
        ASSERT_EQ(utf16_to_gbk(utf16_unit(static_cast<std::uint16_t>(unit))), expected)
            << std::hex << "U+" << unit;
    }
}

TEST(Cp936Table, SingleBytesAreAsciiAndTheEuroSign) {
    // Starts at 1 because a zero byte ends the text.
    for (int byte = 1; byte < 0x80; ++byte) {
        ASSERT_EQ(single_unit(gbk_to_utf16(Text(1, static_cast<char>(byte)))), byte);
        ASSERT_EQ(utf16_to_gbk(utf16_unit(static_cast<std::uint16_t>(byte))),
                  Text(1, static_cast<char>(byte)));
    }
    // Windows' code page 936 has the euro sign at 80, which the published table lacks.
    EXPECT_EQ(single_unit(gbk_to_utf16("\x80")), 0x20AC);
    EXPECT_EQ(gbk_to_utf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(utf8_to_gbk(std::string("\xE2\x82\xAC")), "\x80");
    EXPECT_EQ(single_unit(gbk_to_utf16("\xFF")), u'?');
}

TEST(Cp936Table, EveryDefinedCodeSurvivesTheRoundTripThroughUtf8) {
    const Cp936Table& table = reference();
    Text all;
    // The range also runs over impossible trails such as 00 to 3F; the table is zero there, so
    // they are left out.
    for (int code = 0x8140; code <= 0xFEFE; ++code) {
        if (table.to_unicode[code] != UNDEFINED)
            all += Text{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    }
    // Converting all 21791 characters as one text of 43582 bytes also shows that each pair is
    // taken whole: one slip would shift what follows.
    EXPECT_EQ(utf8_to_gbk(gbk_to_utf8(all)), all);
    EXPECT_EQ(utf16_to_gbk(gbk_to_utf16(all)), all);
}

}  // namespace
}  // namespace lanhe
