// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/busq_app.h"
#include "cli/display_width.h"

#include <gtest/gtest.h>

namespace kavento::cli {
namespace {

// Widths are counted in columns: wide characters count two, the combining accent adds nothing to
// the "e" before it, and a surrogate pair counts as one wide character.
TEST(DisplayWidthTest, WideCharactersTakeTwoColumns) {
    EXPECT_EQ(displayWidth(u"84路A"), 5u);
    EXPECT_EQ(displayWidth(u"提示"), 4u);
    EXPECT_EQ(displayWidth(u"（）　"), 6u);
    EXPECT_EQ(displayWidth(u"e\u0301"), 1u);
    EXPECT_EQ(displayWidth(u"\U00020000"), 2u);
}

// A backslash before any other character, or one ending the field, makes the result empty rather
// than kept as written.
TEST(UnescapeTest, UndoesExactlyTheFourEscapes) {
    EXPECT_EQ(unescapeField("a\\tb\\nc\\rd\\\\e"), "a\tb\nc\rd\\e");
    EXPECT_EQ(unescapeField(""), "");
    EXPECT_FALSE(unescapeField("\\x"));
    EXPECT_FALSE(unescapeField("tail\\"));
}

} // namespace
} // namespace kavento::cli
