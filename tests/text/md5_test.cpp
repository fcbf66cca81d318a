/*
 * Compares md5_hex with known digests in lowercase hex and checks that one more byte at the end
 * changes the result.
 */
#include "text/md5.h"

#include <gtest/gtest.h>

namespace lanhe {
namespace {

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(Md5Hex, KnownDigests) {
    // Three zero bytes hash differently from no bytes at all, so the length has to come from the
    // container and not from a terminating zero.
    const std::pair<Bytes, Text> cases[] = {
        {{}, "d41d8cd98f00b204e9800998ecf8427e"},
        {bytes_of("abc"), "900150983cd24fb0d6963f7d28e17f72"},
        {bytes_of("The quick brown fox jumps over the lazy dog"),
         "9e107d9d372bb6826bd81d3542a419d6"},
        {{0, 0, 0}, "693e9af84d3dfcc71e640e005bdc5e2e"},
    };
    for (const auto& [data, digest] : cases) EXPECT_EQ(md5_hex(data), digest);
}

TEST(Md5Hex, TrailingSpaceGivesAnotherName) {
    EXPECT_NE(md5_hex(bytes_of("\xC4\xE3\xBA\xC3")), md5_hex(bytes_of("\xC4\xE3\xBA\xC3 ")));
}

}  // namespace
}  // namespace lanhe
