// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/utf8.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "tests/support/case_text.h"

namespace kavento::text {
namespace {

// A byte string and the UTF-16 text it must decode to.
struct DecodeCase {
    std::string bytes;
    std::u16string text;
};
// googletest picks up this PrintTo by argument-dependent lookup, so a failing parameter is shown
// as readable bytes and text.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << kavento::test::caseBytes(c.bytes) << " reads " << kavento::test::caseText(c.text);
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Decoding never fails: each ill-formed piece turns into U+FFFD. A cut sequence counts as one
// piece, so "\xE5\xA4" gives one U+FFFD and a following "x" survives. An encoded surrogate, an
// overlong form and a value past U+10FFFF give one U+FFFD per byte, because the byte after the
// lead is already outside what that lead allows, and each stray continuation byte counts alone.
TEST_P(DecodeTest, EveryByteSequenceGetsAText) {
    EXPECT_EQ(utf16FromUtf8(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    ::testing::Values(DecodeCase{"abc", u"abc"}, DecodeCase{"\xE5\xA4\xA9\xE6\xB2\xB3", u"天河"},
                      DecodeCase{"\xF0\xA0\x80\x80", u"\U00020000"},
                      // A stray byte, a cut sequence, an encoded surrogate, an overlong form,
                      // past U+10FFFF: one U+FFFD per maximal piece.
                      DecodeCase{"a\xFF"
                                 "b",
                                 u"a\uFFFDb"},
                      DecodeCase{"\xE5\xA4", u"\uFFFD"},
                      DecodeCase{"\xE5\xA4"
                                 "x",
                                 u"\uFFFDx"},
                      DecodeCase{"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"\xC0\xAF", u"\uFFFD\uFFFD"},
                      DecodeCase{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"\x80\x80", u"\uFFFD\uFFFD"}, DecodeCase{"", u""}));

// A supplementary code point is written as four bytes, and each lone surrogate, high or low,
// becomes the three bytes of U+FFFD.
TEST(EncodeTest, WritesPairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(utf8FromUtf16(u"天河>"), "\xE5\xA4\xA9\xE6\xB2\xB3>");
    EXPECT_EQ(utf8FromUtf16(u"\U00020000"), "\xF0\xA0\x80\x80");
    const std::u16string lone = {u'a', static_cast<char16_t>(0xD800), u'b',
                                 static_cast<char16_t>(0xDC00)};
    EXPECT_EQ(utf8FromUtf16(lone), "a\xEF\xBF\xBD"
                                   "b\xEF\xBF\xBD");
    // Reading keeps a lone surrogate for the callers that show it.
    std::size_t at = 1;
    // Starting at index 1, takeUtf16 returns the bare 0xD800 and moves on by one unit, while
    // takeCodePoint at the same index gives kReplacementCharacter instead.
    EXPECT_EQ(takeUtf16(lone, at), 0xD800u);
    EXPECT_EQ(at, 2u);
    at = 1;
    EXPECT_EQ(takeCodePoint(lone, at), kReplacementCharacter);
}

// findInvalidUtf8 returns the offset of the lead byte of the first ill-formed sequence, or npos
// when there is none. A sequence cut off at the end of the input counts as invalid at its lead, so
// "abc\xE6\xB1" gives 3.
TEST(ValidateTest, InvalidUtf8IsFoundWhereverItIs) {
    EXPECT_EQ(findInvalidUtf8("plain ascii text, long enough for words"), std::string::npos);
    EXPECT_EQ(findInvalidUtf8("\xE6\xB1\x9F\xF0\x9F\x9A\x8C"), std::string::npos);
    EXPECT_EQ(findInvalidUtf8("abcdefgh\xC0\xAF"), 8u); // overlong
    EXPECT_EQ(findInvalidUtf8("ab\xED\xA0\x80"), 2u);   // surrogate
    EXPECT_EQ(findInvalidUtf8("\xF4\x90\x80\x80"), 0u); // past U+10FFFF
    EXPECT_EQ(findInvalidUtf8("abc\xE6\xB1"), 3u);      // cut short
    std::u16string text;
    // appendUtf16FromUtf8 adds to the string it is given, and the four-byte sequence comes out as
    // a surrogate pair.
    appendUtf16FromUtf8(text, "\xE6\xB1\x9F\xF0\x9F\x9A\x8C");
    EXPECT_EQ(text, u"江\U0001F68C");
}

} // namespace
} // namespace kavento::text
