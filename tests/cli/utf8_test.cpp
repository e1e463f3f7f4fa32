// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/busq_app.h"
#include "cli/display_width.h"
#include "cli/utf8.h"

#include <gtest/gtest.h>
#include <ostream>

#include "tests/support/case_text.h"
#include <string>

namespace kavento::cli {
namespace {

// Each case pairs raw input bytes with the UTF-16 text that decoding them must give.
struct DecodeCase {
    std::string bytes;
    std::u16string text;
};
// gtest uses this overload to name a failing case in its output, showing bytes and text through
// the case_text helpers instead of raw bytes that may not print.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << kavento::test::caseBytes(c.bytes) << " reads " << kavento::test::caseText(c.text);
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Decoding has no failure result: every input, however broken, maps to some text, with U+FFFD
// standing in for what cannot be read.
TEST_P(DecodeTest, EveryByteSequenceGetsAText) {
    EXPECT_EQ(utf16FromUtf8(GetParam().bytes), GetParam().text);
}

// The two cut-sequence cases show that a truncated sequence gives one U+FFFD whether it ends the
// input or is followed by "x", and that the "x" is kept.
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

// A pair is written as one four-byte sequence, while each unpaired surrogate (a high one followed
// by a letter, a low one at the end) becomes the encoding of the replacement character.
TEST(EncodeTest, WritesPairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(utf8FromUtf16(u"天河>"), "\xE5\xA4\xA9\xE6\xB2\xB3>");
    EXPECT_EQ(utf8FromUtf16(u"\U00020000"), "\xF0\xA0\x80\x80");
    const std::u16string lone = {u'a', static_cast<char16_t>(0xD800), u'b',
                                 static_cast<char16_t>(0xDC00)};
    EXPECT_EQ(utf8FromUtf16(lone), "a\xEF\xBF\xBD"
                                   "b\xEF\xBF\xBD");
}

// Widths are in terminal columns: wide characters take two, the accent adds none to its "e", and
// the surrogate pair is one wide character, not two units.
TEST(DisplayWidthTest, WideCharactersTakeTwoColumns) {
    EXPECT_EQ(displayWidth(u"84路A"), 5u);
    EXPECT_EQ(displayWidth(u"提示"), 4u);
    EXPECT_EQ(displayWidth(u"（）　"), 6u);
    EXPECT_EQ(displayWidth(u"e\u0301"), 1u);
    EXPECT_EQ(displayWidth(u"\U00020000"), 2u);
}

// Only the four escapes are undone; a backslash before another character, or ending the field,
// gives no result.
TEST(UnescapeTest, UndoesExactlyTheFourEscapes) {
    EXPECT_EQ(unescapeField("a\\tb\\nc\\rd\\\\e"), "a\tb\nc\rd\\e");
    EXPECT_EQ(unescapeField(""), "");
    EXPECT_FALSE(unescapeField("\\x"));
    EXPECT_FALSE(unescapeField("tail\\"));
}

} // namespace
} // namespace kavento::cli
