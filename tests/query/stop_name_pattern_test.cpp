#include "query/stop_name_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace kavento::query {
namespace {

struct MatchCase {
    std::u16string text;
    std::u16string name;
    bool matches;
};

class StopNamePatternTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(StopNamePatternTest, MatchesAsTheCompletionDoes) {
    const MatchCase& c = GetParam();
    const StopNamePattern pattern(c.text);
    EXPECT_EQ(pattern.matches(c.name), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopNamePatternTest,
    ::testing::Values(
        // Plain text is found anywhere in the name, case and width exact.
        MatchCase{u"天河", u"天河北路", true}, MatchCase{u"北路", u"天河北路", true},
        MatchCase{u"天河南", u"天河北路", false}, MatchCase{u"A", u"a", false},
        MatchCase{u"ａ", u"a", false}, MatchCase{u"", u"", true}, MatchCase{u"", u"x", true},
        MatchCase{u"x", u"", false},
        // "?" is one character, "*" any run, also an empty one.
        MatchCase{u"?", u"", false}, MatchCase{u"?", u"站", true}, MatchCase{u"*", u"", true},
        MatchCase{u"**", u"", true}, MatchCase{u"a?b", u"ab", false},
        MatchCase{u"a?b", u"xaxbx", true}, MatchCase{u"a*b", u"ab", true},
        MatchCase{u"a*b", u"ba", false}, MatchCase{u"??", u"站", false},
        // "#" is one ASCII digit.
        MatchCase{u"#", u"a1", true}, MatchCase{u"#", u"ab", false}, MatchCase{u"#", u"１", false},
        // Lists, negated lists and ranges.
        MatchCase{u"[abc]", u"xbx", true}, MatchCase{u"[abc]", u"xyz", false},
        MatchCase{u"[!abc]", u"abc", false}, MatchCase{u"[!abc]", u"abcd", true},
        MatchCase{u"[a-c]", u"b", true}, MatchCase{u"[a-c]", u"d", false},
        MatchCase{u"[a-ce]", u"e", true}, MatchCase{u"[!a-c]", u"b", false},
        MatchCase{u"[天地]河", u"地河站", true}, MatchCase{u"[*]", u"a", false},
        MatchCase{u"[*]", u"a*", true}, MatchCase{u"[[]", u"[", true},
        MatchCase{u"[?]", u"x", false},
        // "[]" is no character; "[!]" any one character.
        MatchCase{u"a[]b", u"ab", true}, MatchCase{u"a[]b", u"axb", false},
        MatchCase{u"[]", u"", true}, MatchCase{u"[!]", u"", false}, MatchCase{u"[!]", u"x", true},
        // "-" first or last in a list is itself; "]" and "!" outside a list are themselves.
        MatchCase{u"[-a]", u"-", true}, MatchCase{u"[-a]", u"b", false},
        MatchCase{u"[a-]", u"-", true}, MatchCase{u"[a-]", u"b", false},
        MatchCase{u"[!-]", u"-", false}, MatchCase{u"a]", u"xa]", true},
        MatchCase{u"a]", u"a", false}, MatchCase{u"!a", u"!a", true}, MatchCase{u"!a", u"a", false},
        // No valid pattern: the whole text is taken literally.
        MatchCase{u"[z-a]", u"x[z-a]y", true}, MatchCase{u"[z-a]", u"b", false},
        MatchCase{u"[天河", u"[天河站", true}, MatchCase{u"[天河", u"天河", false},
        MatchCase{u"*[a", u"x*[a", true}, MatchCase{u"*[a", u"xa", false},
        MatchCase{u"[a-", u"[a-", true},
        // UTF-16 units: "?" takes one unit of a surrogate pair.
        MatchCase{u"??", u"\U00020000", true}, MatchCase{u"???", u"\U00020000", false}));

TEST(StopNamePatternTest, PlainTextsTakeTheSubstringPath) {
    EXPECT_TRUE(StopNamePattern(u"天河").isPlainText());
    EXPECT_TRUE(StopNamePattern(u"a]-!").isPlainText());
    EXPECT_TRUE(StopNamePattern(u"[z-a]").isPlainText());
    EXPECT_FALSE(StopNamePattern(u"天?").isPlainText());
    EXPECT_FALSE(StopNamePattern(u"[a-z]").isPlainText());
}

TEST(StopNamePatternTest, ManyStarsDoNotBacktrackWithoutEnd) {
    // Each star may retry every position; done naively this explodes.
    const std::u16string name(4000, u'a');
    std::u16string text;
    for (int i = 0; i < 2000; ++i) {
        text += u"*a";
    }
    text += u"*b";
    EXPECT_FALSE(StopNamePattern(text).matches(name));
    EXPECT_TRUE(StopNamePattern(text).matches(name + u"b"));
    EXPECT_FALSE(StopNamePattern(u"*a*a*a*a*b").matches(std::u16string(200, u'a')));
}

TEST(StopNamePatternTest, ReassignReplacesTheOldPattern) {
    StopNamePattern pattern(u"[a-c]");
    pattern.assign(u"x");
    EXPECT_FALSE(pattern.matches(u"b"));
    EXPECT_TRUE(pattern.matches(u"x"));
    pattern.assign(u"#?");
    EXPECT_TRUE(pattern.matches(u"站1路"));
    EXPECT_FALSE(pattern.matches(u"站1"));
}

} // namespace
} // namespace kavento::query
