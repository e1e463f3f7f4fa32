// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include <unordered_set>

using kavento::com::Guid;

namespace {

// Parsing accepts upper or lower hex digits, while toString always writes upper case, and the
// UTF-16 form parses back to an equal value.
TEST(Guid, ParsesBracedFormInEitherCaseAndWritesUpperCase) {
    struct Case {
        const char* text;
        const char* formatted;
    };
    const Case cases[] = {
        {"{56675E7D-3A7F-4875-9C78-CFB885B4CFDE}", "{56675E7D-3A7F-4875-9C78-CFB885B4CFDE}"},
        {"{56675e7d-3a7f-4875-9c78-cfb885b4cfde}", "{56675E7D-3A7F-4875-9C78-CFB885B4CFDE}"},
        {"{00000000-0000-0000-c000-000000000046}", "{00000000-0000-0000-C000-000000000046}"},
        {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
    };
    for (const Case& c : cases) {
        const auto g = Guid::parse(c.text);
        ASSERT_TRUE(g) << c.text;
        EXPECT_EQ(g->toString(), c.formatted);
        EXPECT_EQ(Guid::parse(g->toU16String()), g);
    }
}

TEST(Guid, FieldsFollowTheTextInOrder) {
    // data1 takes the first eight digits, data2 and data3 the next two groups, and data4 the bytes
    // of the last two groups in text order.
    const Guid g = Guid::fromLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(g.data1, 0x01234567u);
    EXPECT_EQ(g.data2, 0x89ABu);
    EXPECT_EQ(g.data3, 0xCDEFu);
    const std::array<std::uint8_t, 8> tail{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(g.data4, tail);
}

// Only the braced form of exactly 38 characters parses: 32 hex digits, four hyphens at fixed
// places and the two braces.
TEST(Guid, RejectsEverythingButTheExactForm) {
    const char* bad[] = {
        "",
        "56675E7D-3A7F-4875-9C78-CFB885B4CFDE",    // no braces
        "{56675E7D-3A7F-4875-9C78-CFB885B4CFDE",   // no closing brace
        "{56675E7D-3A7F-4875-9C78-CFB885B4CFDE}x", // trailing text
        " {56675E7D-3A7F-4875-9C78-CFB885B4CFDE}", // blank
        "{56675E7D3A7F-4875-9C78-CFB885B4CFDE0}",  // hyphen misplaced
        "{56675E7D-3A7F-4875-9C78CFB885B4CFDE-}",  // hyphen misplaced
        "{56675E7G-3A7F-4875-9C78-CFB885B4CFDE}",  // not hex
        "{+6675E7D-3A7F-4875-9C78-CFB885B4CFDE}",  // sign
        "{56675E7D-3A7F-4875-9C78-CFB885B4CFD }",  // blank inside
        "(56675E7D-3A7F-4875-9C78-CFB885B4CFDE)",  // wrong brackets
        "{56675E7D-3A7F-4875-9C78-CFB885B4CFDE}}", // one too many
        "{56675E7D-3A7F-4875-9C78-CFB885B4CFD}",   // one too few
    };
    // An empty result is falsy, and each rejected text is printed if it slips through.
    for (const char* text : bad)
        EXPECT_FALSE(Guid::parse(text)) << text;
    // Wide characters are never folded onto ASCII digits.
    EXPECT_FALSE(Guid::parse(u"{56675E7D-3A7F-4875-9C78-CFB885B4CFD\uFF25}"));
}

TEST(Guid, EqualityAndHashing) {
    const Guid a = Guid::fromLiteral("{56675E7D-3A7F-4875-9C78-CFB885B4CFDE}");
    const Guid b = Guid::fromLiteral("{56675E7D-3A7F-4875-9C78-CFB885B4CFDF}");
    EXPECT_NE(a, b);
    // A default-constructed Guid is the null value.
    EXPECT_TRUE(Guid{}.isNull());
    EXPECT_FALSE(a.isNull());
    // The hash specialization lets the set collapse the duplicate a, which leaves two entries.
    std::unordered_set<Guid> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
