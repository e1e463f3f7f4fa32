// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/text_search.h"

#include <gtest/gtest.h>
#include <ostream>

#include "tests/support/case_text.h"
#include <algorithm>
#include <random>
#include <string>
#include <string_view>

namespace {

using kavento::query::countUnit;
using kavento::query::findLastText;
using kavento::query::findText;

struct FindCase {
    std::u16string_view haystack;
    std::u16string_view needle;
};
void PrintTo(const FindCase& c, std::ostream* out) {
    *out << kavento::test::caseText(c.needle) << " in " << kavento::test::caseText(c.haystack);
}

class FindTextTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, AnswersAsStringFindDoes) {
    const FindCase& c = GetParam();
    EXPECT_EQ(findText(c.haystack, c.needle), c.haystack.find(c.needle));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTest,
    testing::Values(
        FindCase{u"", u""}, FindCase{u"abc", u""}, FindCase{u"", u"a"}, FindCase{u"ab", u"abc"},
        // Matches on both sides of the eight-unit blocks, and at the very end.
        FindCase{u"0123456789abcdefghij", u"789a"}, FindCase{u"0123456789abcdefghij", u"ij"},
        FindCase{u"0123456789abcdefghij", u"0123456789abcdefghij"},
        FindCase{u"0123456789abcdefghij", u"0123456789abcdefghiX"},
        // First and last units agree but the middle does not; a later true match counts.
        FindCase{u"axxbaxxbayyb", u"ayyb"}, FindCase{u"axxbaxxbaxxb", u"ayyb"},
        // Units above 0x7FFF (ideographs, full-width forms) compare as unsigned units.
        FindCase{u"芳村花园小区总站>芳村客运站>汾水口（浣花路）>汾水>", u"汾水>"},
        FindCase{u"广州火车站总站>", u"广州火车站总站　"},
        FindCase{u"岗顶>师大暨大>邮电学校>天府路>员村>程介村>", u"岗顶>师大暨大"}));

TEST(FindTextTest, AgreesWithStringFindOnRandomTexts) {
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> unit(0, 3);
    const char16_t alphabet[] = {u'天', u'河', u'>', u'\xFFFF'};
    for (int round = 0; round < 20000; ++round) {
        std::u16string haystack(static_cast<std::size_t>(random() % 40), u' ');
        for (char16_t& c : haystack) {
            c = alphabet[unit(random)];
        }
        std::u16string needle(static_cast<std::size_t>(random() % 5), u' ');
        for (char16_t& c : needle) {
            c = alphabet[unit(random)];
        }
        ASSERT_EQ(findText(haystack, needle), std::u16string_view(haystack).find(needle))
            << "round " << round;
    }
}

// The last occurrence and the count of one unit, against the standard answers, over texts long
// enough for several eight-unit blocks and their remainders.
TEST(FindTextTest, LastOccurrenceAndUnitCountAgreeWithTheStandardOnes) {
    std::mt19937 random(16);
    std::uniform_int_distribution<int> unit(0, 3);
    const char16_t alphabet[] = {u'天', u'河', u'>', u'\xFFFF'};
    for (int round = 0; round < 20000; ++round) {
        std::u16string haystack(static_cast<std::size_t>(random() % 70), u' ');
        for (char16_t& c : haystack) {
            c = alphabet[unit(random)];
        }
        std::u16string needle(static_cast<std::size_t>(random() % 5), u' ');
        for (char16_t& c : needle) {
            c = alphabet[unit(random)];
        }
        const std::u16string_view text(haystack);
        ASSERT_EQ(findLastText(text, needle), text.rfind(needle)) << "round " << round;
        ASSERT_EQ(countUnit(text, u'>'),
                  static_cast<std::size_t>(std::count(text.begin(), text.end(), u'>')))
            << "round " << round;
    }
}

} // namespace
