// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/stop_name_pattern.h"

#include <gtest/gtest.h>
#include <ostream>

#include "tests/support/case_text.h"
#include <optional>
#include <random>
#include <string>

namespace kavento::query {
namespace {

// One case: the text typed, a stop name, and whether the name should match.
struct MatchCase {
    std::u16string text;
    std::u16string name;
    bool matches;
};
void PrintTo(const MatchCase& c, std::ostream* out) {
    *out << kavento::test::caseText(c.text) << (c.matches ? " matches " : " misses ")
         << kavento::test::caseText(c.name);
}

class StopNamePatternTest : public ::testing::TestWithParam<MatchCase> {};

// Matching searches inside the name; the random test below holds it to the anchored reference
// wrapped in "*" on both sides.
TEST_P(StopNamePatternTest, MatchesAsTheCompletionDoes) {
    const MatchCase& c = GetParam();
    const StopNamePattern pattern(c.text);
    EXPECT_EQ(pattern.matches(c.name), c.matches);
}

// Worked readings: "[!abc]" misses "abc" because every unit is in the list, but matches "abcd"
// through 'd'. "[]" matches zero units, so "a[]b" needs "ab" next to each other. "[z-a]" has a
// descending range, which makes the whole pattern invalid, so it is searched for literally.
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

// A plain recursive reading of the rules, to hold the compiled matcher against.
struct ReferenceList {
    // Set when '!' follows the '['; an item then matches only if the unit is outside the list.
    bool negated = false;
    std::u16string singles;
    // Each range is stored as two adjacent units, low then high: "[a-ce]" gives ranges "ac" and
    // singles "e".
    std::u16string ranges; // pairs
    // Units from the '[' through its closing ']' inclusive, so the caller can skip the whole list.
    std::size_t length = 0;
};

// Reads the list that p starts with. A range needs a unit after the '-' that is not ']', so in
// "[a-]" both 'a' and '-' are singles. A ']' right after "[" or "[!" closes the list at once,
// giving "[]" a length of 2 and "[!]" a length of 3. A descending range or a missing ']' returns
// nullopt.
std::optional<ReferenceList> readList(std::u16string_view p) {
    ReferenceList list;
    std::size_t i = 1;
    if (i < p.size() && p[i] == u'!') {
        list.negated = true;
        ++i;
    }
    while (i < p.size() && p[i] != u']') {
        if (i + 2 < p.size() && p[i + 1] == u'-' && p[i + 2] != u']') {
            if (p[i] > p[i + 2]) {
                return std::nullopt;
            }
            list.ranges += p[i];
            list.ranges += p[i + 2];
            i += 3;
        } else {
            list.singles += p[i++];
        }
    }
    if (i >= p.size()) {
        return std::nullopt;
    }
    list.length = i + 1;
    return list;
}

// Every '[' must open a readable list. The loop jumps past each list, so a '[' inside one, as in
// "[[]", is never read as a new list. Example: "*[a" has no ']', so the pattern is invalid and
// taken literally.
bool validPattern(std::u16string_view p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == u'[') {
            const std::optional<ReferenceList> list = readList(p.substr(i));
            if (!list) {
                return false;
            }
            i += list->length - 1;
        }
    }
    return true;
}

// Anchored: the whole of s must match p. Both callers and the recursion pass only patterns that
// validPattern accepts, so the dereference of readList always has a list.
bool referenceMatch(std::u16string_view p, std::u16string_view s) {
    if (p.empty()) {
        return s.empty();
    }
    if (p[0] == u'*') {
        // '*' first tries matching nothing, then gives up one unit of s and keeps the same star.
        return referenceMatch(p.substr(1), s) || (!s.empty() && referenceMatch(p, s.substr(1)));
    }
    if (p[0] == u'[') {
        const ReferenceList list = *readList(p);
        // A non-negated empty list consumes nothing. A negated empty list falls through: no unit
        // is "in", so in != negated holds and any single unit matches.
        if (list.singles.empty() && list.ranges.empty()) {
            if (!list.negated) {
                return referenceMatch(p.substr(list.length), s);
            }
        }
        if (s.empty()) {
            return false;
        }
        bool in = list.singles.find(s[0]) != std::u16string::npos;
        for (std::size_t r = 0; r + 1 < list.ranges.size(); r += 2) {
            in = in || (s[0] >= list.ranges[r] && s[0] <= list.ranges[r + 1]);
        }
        return in != list.negated && referenceMatch(p.substr(list.length), s.substr(1));
    }
    if (s.empty()) {
        return false;
    }
    // '?' takes any unit and '#' an ASCII digit. Anything else, including '!' and ']' outside a
    // list, must equal the unit.
    const bool one = p[0] == u'?' || (p[0] == u'#' ? s[0] >= u'0' && s[0] <= u'9' : p[0] == s[0]);
    return one && referenceMatch(p.substr(1), s.substr(1));
}

// The fixed seed makes any failure reproducible. Names are drawn without '?', '*' and '#', while
// texts may use every special unit. One object is reassigned each round, which also exercises
// assign. An invalid text must behave as a plain substring search.
TEST(StopNamePatternTest, AgreesWithAPlainReadingOnRandomTexts) {
    std::mt19937 random(20240601);
    const std::u16string textAlphabet = u"ab1-]![?*#";
    const std::u16string nameAlphabet = u"ab1-]![";
    const auto draw = [&random](const std::u16string& alphabet, std::size_t maxLength) {
        // The length is drawn from 0 through maxLength, so empty texts and names occur.
        std::u16string out(random() % (maxLength + 1), u' ');
        for (char16_t& c : out) {
            c = alphabet[random() % alphabet.size()];
        }
        return out;
    };
    StopNamePattern pattern;
    for (int round = 0; round < 20000; ++round) {
        const std::u16string text = draw(textAlphabet, 7);
        const std::u16string name = draw(nameAlphabet, 6);
        pattern.assign(text);
        const bool expected = validPattern(text) ? referenceMatch(u"*" + text + u"*", name)
                                                 : name.find(text) != std::u16string::npos;
        ASSERT_EQ(pattern.matches(name), expected) << "text " << ::testing::PrintToString(text)
                                                   << " name " << ::testing::PrintToString(name);
    }
}

// Plain text covers both texts with no special units and texts whose brackets do not form a valid
// pattern; "a]-!" has no special meaning outside a list.
TEST(StopNamePatternTest, PlainTextsTakeTheSubstringPath) {
    EXPECT_TRUE(StopNamePattern(u"天河").isPlainText());
    EXPECT_TRUE(StopNamePattern(u"a]-!").isPlainText());
    EXPECT_TRUE(StopNamePattern(u"[z-a]").isPlainText());
    EXPECT_FALSE(StopNamePattern(u"天?").isPlainText());
    EXPECT_FALSE(StopNamePattern(u"[a-z]").isPlainText());
}

// 2000 "*a" pairs then "*b" against 4000 'a's: every star could retry every position before the
// final 'b' fails.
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

// "#?" needs a digit followed by one more unit: "站1路" has 路 after the 1, but "站1" ends at the
// digit.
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
