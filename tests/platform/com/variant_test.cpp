// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "platform/com/dispatch_object.h"

using namespace kavento::com;

namespace {

TEST(Variant, ConvertsToI2RoundingHalvesToEven) {
    struct Case {
        Variant in;
        HRESULT hr;
        std::int16_t out;
    };
    // Halves go to the even neighbour, so 2.5 gives 2 and -3.5 gives -4. Hence 32767.5 rounds to
    // 32768 and overflows, while -32768.5 rounds to the even -32768 and fits. true becomes -1 and
    // an empty variant becomes 0. Strings are trimmed, read as decimal with an optional sign and
    // exponent, then rounded the same way, so "3.5" gives 4. Hex, "inf", doubled signs and inner
    // spaces are type mismatches, as are null and Nothing.
    const Case cases[] = {
        {Variant(0.5), S_OK, 0},
        {Variant(1.5), S_OK, 2},
        {Variant(2.5), S_OK, 2},
        {Variant(-2.5), S_OK, -2},
        {Variant(-3.5), S_OK, -4},
        {Variant(2.5000001), S_OK, 3},
        {Variant(2.5f), S_OK, 2},
        {Variant(32767.4), S_OK, 32767},
        {Variant(32767.5), DISP_E_OVERFLOW, 0},
        {Variant(-32768.5), S_OK, -32768},
        {Variant(-32768.6), DISP_E_OVERFLOW, 0},
        {Variant(std::nan("")), DISP_E_OVERFLOW, 0},
        {Variant(std::numeric_limits<double>::infinity()), DISP_E_OVERFLOW, 0},
        {Variant(std::int32_t{32768}), DISP_E_OVERFLOW, 0},
        {Variant(std::int32_t{-32768}), S_OK, -32768},
        {Variant(true), S_OK, -1},
        {Variant(false), S_OK, 0},
        {Variant(), S_OK, 0},
        {Variant(u"  12 "), S_OK, 12},
        {Variant(u"2.5"), S_OK, 2},
        {Variant(u"3.5"), S_OK, 4},
        {Variant(u"-7"), S_OK, -7},
        {Variant(u"+7"), S_OK, 7},
        {Variant(u"1e3"), S_OK, 1000},
        {Variant(u"40000"), DISP_E_OVERFLOW, 0},
        {Variant(u"1e999"), DISP_E_OVERFLOW, 0},
        {Variant(u""), DISP_E_TYPEMISMATCH, 0},
        {Variant(u"12abc"), DISP_E_TYPEMISMATCH, 0},
        {Variant(u"abc"), DISP_E_TYPEMISMATCH, 0},
        {Variant(u"1 2"), DISP_E_TYPEMISMATCH, 0},
        {Variant(u"--1"), DISP_E_TYPEMISMATCH, 0},
        {Variant(u"inf"), DISP_E_TYPEMISMATCH, 0},
        {Variant(u"0x10"), DISP_E_TYPEMISMATCH, 0},
        {Variant::null(), DISP_E_TYPEMISMATCH, 0},
        {Variant::nothing(), DISP_E_TYPEMISMATCH, 0},
        {Variant::color(0x7FFF), S_OK, 0x7FFF},
        {Variant::color(0x8000000F), DISP_E_OVERFLOW, 0},
    };
    // Each case converts one variant and compares the HRESULT, then the value only when the
    // conversion succeeded.
    for (const Case& c : cases) {
        std::int16_t out = 0;
        std::u16string shown;
        // The text form only labels a failure message; its result code is not checked.
        c.in.toString(shown);
        EXPECT_EQ(c.in.toI2(out), c.hr) << std::string(shown.begin(), shown.end());
        // Output is compared only on success, so the 0 in failing cases is a placeholder.
        if (c.hr == S_OK) {
            EXPECT_EQ(out, c.out) << std::string(shown.begin(), shown.end());
        }
    }
}

// The one rounding of the tree: the control's tags and the map's drag depend on it.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbourAndOthersToTheNearest) {
    // Values next to a half go to the nearer integer, so 2.4999999 gives 2 and 151.65 gives 152.
    // 1e300 and 4503599627370497.0, which is 2^52 + 1, are already integers and come back
    // unchanged. -0.5 gives zero, and EXPECT_EQ does not check its sign.
    const std::pair<double, double> cases[] = {
        {0.5, 0},   {1.5, 2},      {2.5, 2},       {-0.5, -0},
        {-1.5, -2}, {-2.5, -2},    {2.4999999, 2}, {2.5000001, 3},
        {-7.6, -8}, {151.65, 152}, {1e300, 1e300}, {4503599627370497.0, 4503599627370497.0},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(roundHalfEven(in), out) << in;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Infinities pass through. NaN is checked with isnan because NaN never compares equal to
    // itself.
    EXPECT_EQ(roundHalfEven(inf), inf);
    EXPECT_EQ(roundHalfEven(-inf), -inf);
    EXPECT_TRUE(std::isnan(roundHalfEven(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Variant, ConvertsToI4AndColour) {
    std::int32_t i = 0;
    // 2147483647.5 rounds to the even 2147483648, one past INT32_MAX, so it overflows, while
    // -2147483648.0 is exactly INT32_MIN and fits.
    EXPECT_EQ(Variant(2147483647.5).toI4(i), DISP_E_OVERFLOW);
    EXPECT_EQ(Variant(-2147483648.0).toI4(i), S_OK);
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_EQ(Variant(u"123456789").toI4(i), S_OK);
    EXPECT_EQ(i, 123456789);
    // A system colour travels in a 32-bit integer bit for bit, both ways.
    EXPECT_EQ(Variant::color(0x8000000F).toI4(i), S_OK);
    // Bit for bit, 0x8000000F read as a signed 32-bit integer is negative, and toColor turns that
    // integer back into the unsigned 0x8000000F.
    EXPECT_EQ(i, static_cast<std::int32_t>(0x8000000F));
    OleColor c = 0;
    EXPECT_EQ(Variant(i).toColor(c), S_OK);
    EXPECT_EQ(c, 0x8000000Fu);
    EXPECT_EQ(Variant(std::int16_t{255}).toColor(c), S_OK);
    EXPECT_EQ(c, 255u);
    // 4294967296.0 is 2^32, one past the largest unsigned 32-bit colour, so it overflows. Colour
    // names such as "red" are not looked up.
    EXPECT_EQ(Variant(4294967296.0).toColor(c), DISP_E_OVERFLOW);
    EXPECT_EQ(Variant(u"red").toColor(c), DISP_E_TYPEMISMATCH);
}

TEST(Variant, ConvertsToRealsBooleansAndText) {
    float f = 0;
    // 1e39 lies above the largest float, about 3.4e38, so it overflows; an integer that fits
    // converts exactly.
    EXPECT_EQ(Variant(1e39).toR4(f), DISP_E_OVERFLOW);
    EXPECT_EQ(Variant(std::int32_t{3855}).toR4(f), S_OK);
    EXPECT_EQ(f, 3855.0f);
    double d = 0;
    EXPECT_EQ(Variant(u" -1.25E2 ").toR8(d), S_OK);
    EXPECT_EQ(d, -125.0);
    // A value too small for a double underflows to 0.0 with S_OK rather than failing.
    EXPECT_EQ(Variant(u"1e-999").toR8(d), S_OK);
    EXPECT_EQ(d, 0.0);

    bool b = false;
    // Boolean words match without regard to case. A numeric string converts by its value, so "0.0"
    // is false, and any nonzero integer such as 2 is true.
    EXPECT_EQ(Variant(u"TRUE").toBool(b), S_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(Variant(u"false").toBool(b), S_OK);
    EXPECT_FALSE(b);
    EXPECT_EQ(Variant(u"0.0").toBool(b), S_OK);
    EXPECT_FALSE(b);
    EXPECT_EQ(Variant(std::int16_t{2}).toBool(b), S_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(Variant(u"maybe").toBool(b), DISP_E_TYPEMISMATCH);

    struct Text {
        Variant in;
        std::u16string out;
    };
    // Doubles print to at most 15 significant digits, so 1/3 becomes 0.333333333333333. A colour
    // prints as an unsigned decimal: 0x8000000F is 2147483663.
    const Text texts[] = {
        {Variant(), u""},
        {Variant(true), u"True"},
        {Variant(false), u"False"},
        {Variant(std::int16_t{-5}), u"-5"},
        {Variant(std::int32_t{1440}), u"1440"},
        {Variant(0.1), u"0.1"},
        {Variant(1.0 / 3), u"0.333333333333333"},
        {Variant(2.5f), u"2.5"},
        {Variant::color(0x8000000F), u"2147483663"},
        {Variant(u"站点速查"), u"站点速查"},
    };
    for (const Text& t : texts) {
        std::u16string s;
        EXPECT_EQ(t.in.toString(s), S_OK);
        EXPECT_EQ(s, t.out);
    }
    std::u16string s;
    // Null refuses conversion to text, while an empty variant gives an empty string.
    EXPECT_EQ(Variant::null().toString(s), DISP_E_TYPEMISMATCH);
}

// An object with a default member, and one without.
class Valued final : public DispatchObject<IDispatch> {
public:
    // The value sits under DISPID_VALUE, the default member that conversions of an object read.
    explicit Valued(Variant value)
        : value_(std::move(value)) {
        addMember(DispatchMember::getter(u"Value", DISPID_VALUE, [this](Variant& r) {
            r = value_;
            return S_OK;
        }));
    }

private:
    Variant value_;
};

// Plain has no members at all, so it has no default member to convert through.
class Plain final : public DispatchObject<IDispatch> {};

TEST(Variant, ObjectsConvertThroughTheirDefaultMember) {
    // The default member holds the string "42", which then converts to the integer 42.
    const Variant valued(makeObject<Valued>(Variant(u"42")));
    std::int16_t i = 0;
    EXPECT_EQ(valued.toI2(i), S_OK);
    EXPECT_EQ(i, 42);
    std::u16string s;
    EXPECT_EQ(Variant(makeObject<Plain>()).toString(s), DISP_E_TYPEMISMATCH);
    // A default member that is itself an object does not recurse.
    const Variant nested(makeObject<Valued>(Variant(makeObject<Plain>())));
    // Only one level is followed: a default member holding an object is a type mismatch.
    EXPECT_EQ(nested.toI2(i), DISP_E_TYPEMISMATCH);

    ComPtr<IDispatch> d;
    // A string and an empty variant are refused, but Nothing gives a null pointer with S_OK.
    EXPECT_EQ(Variant(u"x").toDispatch(d), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Variant().toDispatch(d), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Variant::nothing().toDispatch(d), S_OK);
    EXPECT_FALSE(d);
    const ComPtr<IDispatch> obj = makeObject<Plain>();
    // An IUnknown variant yields the same object through IDispatch.
    EXPECT_EQ(Variant(obj.as<IUnknown>()).toDispatch(d), S_OK);
    EXPECT_EQ(d, obj);
}

TEST(Variant, ChangeTypeGivesTheRequestedType) {
    // Each target type is reached from the string "1"; only the type of the result is checked.
    const VarType types[] = {VarType::Bool, VarType::I2,     VarType::I4,   VarType::R4,
                             VarType::R8,   VarType::String, VarType::Color};
    for (VarType t : types) {
        Variant out;
        ASSERT_EQ(Variant(u"1").changeType(t, out), S_OK);
        EXPECT_EQ(out.type(), t);
    }
}

TEST(Variant, EqualityAndLooseComparison) {
    // Equality is strict about type, so I2 1 differs from I4 1, and empty differs from null.
    EXPECT_EQ(Variant(std::int16_t{1}), Variant(std::int16_t{1}));
    EXPECT_NE(Variant(std::int16_t{1}), Variant(std::int32_t{1}));
    EXPECT_NE(Variant(), Variant::null());
    // sameValue compares loosely. It finds 1 equal to 1.0, a colour equal to an I4 with the same
    // bits, and "5" equal to 5. It also finds Nothing equal to a null IUnknown, and one object
    // equal to itself through either interface.
    EXPECT_TRUE(sameValue(Variant(std::int16_t{1}), Variant(1.0)));
    EXPECT_TRUE(
        sameValue(Variant::color(0x8000000F), Variant(static_cast<std::int32_t>(0x8000000F))));
    EXPECT_FALSE(sameValue(Variant::color(0x8000000F), Variant::color(0xFF)));
    EXPECT_TRUE(sameValue(Variant(u"5"), Variant(std::int32_t{5})));
    EXPECT_FALSE(sameValue(Variant(u"x"), Variant(std::int32_t{5})));
    EXPECT_TRUE(sameValue(Variant::nothing(), Variant(ComPtr<IUnknown>())));
    const ComPtr<IDispatch> obj = makeObject<Plain>();
    EXPECT_TRUE(sameValue(Variant(obj), Variant(obj.as<IUnknown>())));
    EXPECT_FALSE(sameValue(Variant(obj), Variant::nothing()));
}

} // namespace
