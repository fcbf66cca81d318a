/*
 * Runs patterns through RegexObject and reads back counts, matches, groups, byte positions and
 * replacements. execute() leaves its results in the object and the other calls read them, so it
 * has to come first; before it, or after a pattern that does not compile, those reads give empty
 * text and zero counts. Matches and groups are numbered from 1. By default case is ignored and the
 * search goes on past the first match. The last test covers the step and depth limits.
 */
#include "text/regex_object.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace lanhe {
namespace {

TEST(RegexObject, FindsThePageCharacterSet) {
    RegexObject regex;
    const Text page =
        "<html><head><META http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=utf-8\"><title>x</title>";
    // The optional [^\\w] takes a quote if there is one, so charset=utf-8 and charset=\"gbk\" both
    // leave the bare name in group 1.
    ASSERT_TRUE(regex.execute("<meta.+?charset=[^\\w]?([-\\w]+)", page));
    EXPECT_EQ(regex.match_count(), 1);
    // Counts the groups of the pattern; the whole match is not one of them.
    EXPECT_EQ(regex.submatch_count(), 1);
    EXPECT_EQ(regex.get_submatch(1, 1), "utf-8");
    ASSERT_TRUE(regex.execute("<meta.+?charset=[^\\w]?([-\\w]+)", "<meta charset=\"gbk\">"));
    EXPECT_EQ(regex.get_submatch(1, 1), "gbk");
}

TEST(RegexObject, InvalidPatternLeavesEveryReadEmpty) {
    for (const char* pattern : {"(", "a{2,1}", "[z-a]", "\\", "(?<n>a)(?<n>b)"}) {
        RegexObject regex;
        EXPECT_FALSE(regex.execute(pattern, "a(b")) << pattern;
        EXPECT_EQ(regex.match_count(), 0) << pattern;
        EXPECT_EQ(regex.submatch_count(), 0) << pattern;
        int position = 7;
        EXPECT_EQ(regex.get_match(1, &position, true), "") << pattern;
        // -2 reports that there is no such match. The 7 set before shows that the call wrote it.
        EXPECT_EQ(position, -2) << pattern;
        EXPECT_EQ(regex.get_submatch(1, 1), "") << pattern;
        EXPECT_EQ(regex.replace("x"), "") << pattern;
        // The pattern text is kept even though it did not compile.
        EXPECT_EQ(regex.get_pattern(), pattern) << pattern;
    }
}

// An empty first text means either no match or a first match of length zero; count tells the two
// apart.
struct MatchCase {
    Text pattern;
    Text subject;
    bool case_sensitive, multiline, global;
    int count;
    Text first;
};

TEST(RegexObject, OptionsAndSyntax) {
    // Without global the search stops at the first match: \"a\" in \"aAa\" counts 3 with it and 1
    // without. With multiline, ^ and $ also match at line breaks; without it, $ does not match
    // before a final newline, so \"a$\" finds nothing in \"a\\n\". Empty matches count too: \"x*\"
    // in \"ab\" matches at 0, 1 and 2, and \"a*\" in \"baaa\" matches empty at 0, \"aaa\" at 1 and
    // empty at 4.
    const MatchCase cases[] = {
        {"ABC", "abc", false, true, true, 1, "abc"},
        {"ABC", "abc", true, true, true, 0, ""},
        {"a", "aAa", false, true, true, 3, "a"},
        {"a", "aAa", false, true, false, 1, "a"},
        {"^b", "a\nb", false, true, true, 1, "b"},
        {"^b", "a\nb", false, false, true, 0, ""},
        {"a$", "a\n", false, false, true, 0, ""},
        {"a$", "a\n", false, true, true, 1, "a"},
        {"<.+?>", "<a><bb>", false, true, true, 2, "<a>"},
        {"<.+>", "<a><bb>", false, true, true, 1, "<a><bb>"},
        {"a.c", gbk("a中c"), false, true, true, 1, gbk("a中c")},
        {"\\w+", gbk("中文abc_1"), false, true, true, 1, "abc_1"},
        {gbk("微(信)"), gbk("用微信收款"), false, true, true, 1, gbk("微信")},
        {"\\u0041\\x42", "ab", false, true, true, 1, "ab"},
#ifndef _WIN32
        // The standard library's matcher (Windows) fails a back reference to a group that
        // took no part in the match instead of matching it empty.
        {"(a)|b\\1", "b", false, true, true, 1, "b"},
#endif
        {"x*", "ab", false, true, true, 3, ""},
        {"a*", "baaa", false, true, true, 3, ""},
        {"[^]", "q", false, true, true, 1, "q"},
        {"zzz", "abc", false, true, true, 0, ""},
    };
    for (const MatchCase& c : cases) {
        RegexObject regex;
        // True means that the pattern compiled and ran to its end, not that it matched: rows with
        // a count of 0 expect true as well.
        EXPECT_TRUE(regex.execute(c.pattern, c.subject, c.case_sensitive, c.multiline, c.global))
            << c.pattern;
        EXPECT_EQ(regex.match_count(), c.count) << c.pattern;
        EXPECT_EQ(regex.get_match(1), c.first) << c.pattern;
    }
}

TEST(RegexObject, QuotePlaceholderStandsForADoubleQuote) {
    RegexObject regex;
    const Text pattern = gbk("value=#引号(\\w+)#引号");
    // The sixth argument switches the placeholder on. It is replaced before the pattern is kept,
    // so get_pattern() shows real quotes.
    ASSERT_TRUE(regex.execute(pattern, "a value=\"x\" b", false, true, true, true));
    EXPECT_EQ(regex.get_submatch(1, 1), "x");
    EXPECT_EQ(regex.get_pattern(), "value=\"(\\w+)\"");
    // Without that argument the placeholder is ordinary text, which the subject does not contain.
    ASSERT_TRUE(regex.execute(pattern, "a value=\"x\" b"));
    EXPECT_EQ(regex.match_count(), 0);
}

struct PositionCase {
    Text pattern;
    Text subject;
    // Group 0 stands for the whole match and is read with get_match; other numbers go to
    // get_submatch.
    int match, group;
    Text value;
    int position;
};

TEST(RegexObject, PositionsAreByteOffsetsInTheSubject) {
    // Positions count bytes from 0, and a Chinese character takes two in GBK: in 中文abc the match
    // starts at 4, and the second 文 of 中文中文 is at 6. A group that took no part gives empty text
    // and a real position, 1 for (x) in \"za\", where the match starts. A match or group number
    // out of range gives -2.
    const PositionCase cases[] = {
        {"abc", "xxabc", 1, 0, "abc", 2},
        {"ABC", "xxabc", 1, 0, "abc", 2},
        {"a", "aaa", 2, 0, "a", 1},
        {"a", "aaa", 3, 0, "a", 2},
        {"abc", gbk("中文abc"), 1, 0, "abc", 4},
        {"(a)b(a)", "xaba", 1, 2, "a", 3},
        {"(a)b(a)", "xaba", 1, 1, "a", 1},
        {"(x)|(a)", "za", 1, 1, "", 1},
        {gbk("(文)"), gbk("中文中文"), 2, 1, gbk("文"), 6},
        {"abc", "xxabc", 2, 0, "", -2},
        {"abc", "xxabc", 1, 5, "", -2},
        {"abc", "xxabc", 0, 0, "", -2},
    };
    for (const PositionCase& c : cases) {
        RegexObject regex;
        regex.execute(c.pattern, c.subject);
        int position = 99;
        const Text value = c.group == 0 ? regex.get_match(c.match, &position, true)
                                        : regex.get_submatch(c.match, c.group, &position, true);
        EXPECT_EQ(value, c.value) << c.pattern << " " << c.match << "," << c.group;
        EXPECT_EQ(position, c.position) << c.pattern << " " << c.match << "," << c.group;
    }
    RegexObject regex;
    regex.execute("abc", "xxabc");
    int untouched = 99;
    // With false as the third argument the position is left alone, even though a match was found.
    // The null pointer below must be accepted although a position is asked for.
    regex.get_match(1, &untouched, false);
    EXPECT_EQ(untouched, 99);
    regex.get_match(1, nullptr, true);
}

struct ReplaceCase {
    Text pattern;
    Text subject;
    bool global;
    Text replacement;
    Text result;
};

TEST(RegexObject, ReplaceExpandsGroupReferences) {
    // $1 and $2 insert groups, $& the whole match and $$ a dollar sign. A group number the pattern
    // lacks, $0 and a lone $ stay as written, but an existing group that took no part inserts
    // nothing: \"<$2>\" over \"ab\" gives \"<>\" and then \"<b>\". Empty matches are replaced too,
    // so \"x*\" puts a \"-\" before, between and after the letters. Without global only the first
    // match changes and the rest of the subject is kept.
    const ReplaceCase cases[] = {
        {"(\\w+)@(\\w+)", "x@y z@w", true, "$2#$1", "y#x w#z"},
        {"(\\w+)@(\\w+)", "x@y z@w", false, "$2#$1", "y#x z@w"},
        {"(\\w+)@(\\w+)", "x@y", true, "[$&] $$ $3 $0 $", "[x@y] $ $3 $0 $"},
        {"(a)|(b)", "ab", true, "<$2>", "<><b>"},
        {"x*", "ab", true, "-", "-a-b-"},
        {gbk("元"), gbk("5元"), true, gbk("块"), gbk("5块")},
        {"q", "abc", true, "z", "abc"},
    };
    for (const ReplaceCase& c : cases) {
        RegexObject regex;
        ASSERT_TRUE(regex.execute(c.pattern, c.subject, false, true, c.global)) << c.pattern;
        EXPECT_EQ(regex.replace(c.replacement), c.result) << c.pattern;
    }
    RegexObject never_run;
    EXPECT_EQ(never_run.replace("x"), "");
    EXPECT_EQ(never_run.get_pattern(), "");
}

TEST(RegexObject, CopySharesTheLastExecution) {
    RegexObject regex;
    regex.execute("(b)", "abc");
    RegexObject other = regex.copy();
    // The new run gives regex its own results and must not disturb those the copy still reads.
    regex.execute("z", "abc");
    EXPECT_EQ(other.get_submatch(1, 1), "b");
    EXPECT_EQ(other.get_pattern(), "(b)");
    EXPECT_EQ(regex.match_count(), 0);
    // After destroy() the copy reads like an object that never ran.
    other.destroy();
    EXPECT_EQ(other.match_count(), 0);
    EXPECT_EQ(other.get_pattern(), "");
    EXPECT_EQ(other.get_match(1), "");
}

TEST(RegexObject, HostilePatternsAndSubjects) {
    RegexObject regex;
    // Catastrophic backtracking ends at the step limit: a pattern that runs without a match on
    // a short subject fails on a long one instead of running for ages. On Windows only a
    // pattern with a back reference backtracks; the others go to a matcher that takes time in
    // proportion to the subject and finds the answer.
    struct Runaway {
        const char* pattern;
        std::string short_subject;
        std::string long_subject;
        // The count expected on Windows for the long subject, or -1 for a pattern with a back
        // reference, which backtracks there as well.
        int matches_found_without_backtracking;
    };
    const Runaway runaways[] = {
        {"^(\\w+\\s?)*$", "aaaa!", std::string(5000, 'a') + "!", 0},
        {"(.*a){20}", "bbbb", std::string(5000, 'a'), 1},
        {"^(\\w+\\s?)*\\1$", "aaaa!", std::string(1000, 'a') + "!", -1},
    };
    for (const Runaway& r : runaways) {
        // No match on the short subject still returns true, so the false expected below can only
        // mean that the run was given up.
        ASSERT_TRUE(regex.execute(r.pattern, r.short_subject)) << r.pattern;
        EXPECT_EQ(regex.match_count(), 0) << r.pattern;
#ifdef _WIN32
        if (r.matches_found_without_backtracking >= 0) {
            EXPECT_TRUE(regex.execute(r.pattern, r.long_subject)) << r.pattern;
            EXPECT_EQ(regex.match_count(), r.matches_found_without_backtracking) << r.pattern;
            continue;
        }
#endif
        EXPECT_FALSE(regex.execute(r.pattern, r.long_subject)) << r.pattern;
        EXPECT_EQ(regex.match_count(), 0) << r.pattern;
    }

    // A backtracking pattern over a long line goes as deep as the line is long: it matches,
    // or fails at the depth limit, and never runs out of stack.
    const std::string line(100000, 'x');
    ASSERT_TRUE(regex.execute("(x)\\1.*", line));
    EXPECT_EQ(regex.get_match(1).size(), line.size());
    // With 200000 characters either result is accepted, but the count has to agree with it: one
    // match on success, none on failure.
    const bool matched = regex.execute("(x)\\1.*", line + line);
    EXPECT_EQ(regex.match_count(), matched ? 1 : 0);

    const std::string big = std::string(10 * 1024 * 1024, 'x') + "<meta charset=utf-8>";
    ASSERT_TRUE(regex.execute("charset=([-\\w]+)", big));
    int position = 0;
    EXPECT_EQ(regex.get_submatch(1, 1, &position, true), "utf-8");
    // The group starts at \"utf-8>\", which is six bytes long, so its position is six before the
    // end.
    EXPECT_EQ(position, static_cast<int>(big.size()) - 6);

    // Broken GBK in the subject or the pattern reads as "?" and is matched as such.
    ASSERT_TRUE(regex.execute("a.b",
                              "a\xff"
                              "b\x81"));
    EXPECT_EQ(regex.get_match(1), "a?b");
    EXPECT_FALSE(regex.execute("\xff", "x?x"));  // reads as "?", which repeats nothing
    // An empty pattern is valid and matches an empty subject once.
    EXPECT_TRUE(regex.execute("", ""));
    EXPECT_EQ(regex.match_count(), 1);
#ifdef _WIN32
    EXPECT_TRUE(regex.execute("\\C", "xc"));  // the letter C, as in scripts
    EXPECT_EQ(regex.get_match(1), "c");
#else
    EXPECT_FALSE(regex.execute("\\C", "x"));  // one byte whatever the character: refused
#endif
}

}  // namespace
}  // namespace lanhe
