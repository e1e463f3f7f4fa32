// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/name_match.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "tests/support/case_text.h"

namespace kavento::text {
namespace {

// Each case gives a raw name and its expected folding: letters fold in full (so "ß" becomes "ss"),
// any run of blanks, tab, U+3000 and U+00A0 included, becomes one space, and blanks at either end
// go, so "  W 57  ST " folds to "w 57 st" and an all-blank name to "".
TEST(FoldNameTest, FoldsCaseAndBlanks) {
    struct Case {
        std::u16string name;
        std::u16string folded;
    } const cases[] = {
        {u"  W 57  ST ", u"w 57 st"},
        {u"\t5 AV\u3000/\u00A0W 57 ST", u"5 av / w 57 st"},
        {u"Straße", u"strasse"},        // full folding: one letter becomes two
        {u"ΣΊΣΥΦΟΣ", u"σίσυφοσ"},       // final and inner sigma alike
        {u"\U00010400", u"\U00010428"}, // outside the basic plane
        {u"天河南", u"天河南"},
        {u"   ", u""},
        {u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(foldName(c.name), c.folded) << kavento::test::caseText(c.name);
    }
    // A lone high surrogate passes through unchanged while the letters on both sides of it are
    // still lowered.
    const std::u16string lone = {u'A', static_cast<char16_t>(0xD800), u'B'};
    EXPECT_EQ(foldName(lone), (std::u16string{u'a', static_cast<char16_t>(0xD800), u'b'}));
}

// A text beginning with a letter or digit is found only where a word of the name begins: "2 av" is
// not in "12 av/w 57 st", but is at 6 in "12 av/2 av" because "/" starts a new word there. Han
// text is found at any position ("河" at 1), and an empty text at 0.
TEST(FindAsTypedTest, LettersAndDigitsMatchAtWordStartsOnly) {
    struct Case {
        std::u16string name;
        std::u16string text;
        std::size_t at;
    } const cases[] = {
        {u"12 av/w 57 st", u"2 av", std::u16string::npos},
        {u"2 av/w 57 st", u"2 av", 0},
        {u"12 av/2 av", u"2 av", 6},
        {u"w 57 st/12 av", u"7 st", std::u16string::npos},
        {u"north station", u"station", 6},
        {u"northstation", u"station", std::u16string::npos},
        {u"天河南", u"河", 1},
        {u"av/w 57", u"/w", 2}, // a text of other characters matches anywhere
        {u"abc", u"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findAsTyped(c.name, c.text), c.at)
            << kavento::test::caseText(c.name) << " / " << kavento::test::caseText(c.text);
    }
    // Both sides are folded first, so "  times  SQ" becomes "times sq" and matches at the start,
    // while "2 st" fails because its "2" sits inside "42".
    EXPECT_TRUE(containsAsTyped(foldName(u"Times Sq - 42 St"), foldName(u"  times  SQ")));
    EXPECT_FALSE(containsAsTyped(foldName(u"Times Sq - 42 St"), foldName(u"2 st")));
}

} // namespace
} // namespace kavento::text
