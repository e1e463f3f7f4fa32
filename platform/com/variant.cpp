// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace kavento::com {

namespace {

// A numeric value on its way between types: exact for integers, a double for reals.
struct Number {
    // Exactly one of `i` and `d` carries the value, chosen by `integral`; the other stays zero. A
    // default Number is the integer zero, which is what Empty converts to.
    bool integral = true;
    std::int64_t i = 0;
    double d = 0;

    // Integers reaching this come from Bool, I2, I4 or colour values, all within 32 bits, so the
    // conversion to double is exact.
    double asDouble() const { return integral ? static_cast<double>(i) : d; }
};

// Only these four ASCII blanks are trimmed; any other space character left in number text makes
// parseNumber report a type mismatch.
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Only 'A' to 'Z' are folded (adding 32 gives the lower-case letter), so "TRUE" matches "true"
// while every other character must match exactly.
bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Returns a narrower view into the same characters; text that is all blanks gives an empty view.
std::u16string_view trimmed(std::u16string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Decimal text: optional sign, digits with an optional point, an optional exponent; blanks
// around it are allowed. Anything else is a type mismatch, too large an exponent an overflow.
HRESULT parseNumber(std::u16string_view text, Number& out) {
    const std::u16string_view s = trimmed(text);
    std::string narrow;
    bool digitSeen = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        const bool digit = c >= u'0' && c <= u'9';
        // A sign is accepted only as the first character or right after an exponent letter, so
        // "-1e+5" passes this test and "1-2" is a type mismatch.
        const bool allowed =
            digit || c == u'.' || c == u'e' || c == u'E' ||
            ((c == u'+' || c == u'-') && (i == 0 || s[i - 1] == u'e' || s[i - 1] == u'E'));
        if (!allowed)
            return DISP_E_TYPEMISMATCH;
        // Only digits before any exponent letter count, so "e5" and ".e5" have no mantissa digit
        // and are rejected below.
        if (digit && !(narrow.find_first_of("eE") != std::string::npos))
            digitSeen = true;
        // A leading '+' is dropped because from_chars does not accept one: "+3.5" is parsed as
        // "3.5".
        if (!(i == 0 && c == u'+'))
            narrow.push_back(static_cast<char>(c));
    }
    // Empty or all-blank text, a lone "." and a lone "-" all end here as type mismatches.
    if (!digitSeen)
        return DISP_E_TYPEMISMATCH;
    double d = 0;
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    const auto [end, ec] = std::from_chars(first, last, d, std::chars_format::general);
    // from_chars stops at the first character that does not continue a number, so leftovers such
    // as the second point in "1.2.3" make the whole text a mismatch.
    if (end != last)
        return DISP_E_TYPEMISMATCH;
    // For example "1e-400" becomes 0 and succeeds, while "1e400" and "-1e400" give
    // DISP_E_OVERFLOW, since neither contains "e-".
    if (ec == std::errc::result_out_of_range) {
        // A tiny value underflows to zero harmlessly; a huge one cannot be represented.
        if (narrow.find("e-") != std::string::npos || narrow.find("E-") != std::string::npos) {
            out = Number{false, 0, 0.0};
            return S_OK;
        }
        return DISP_E_OVERFLOW;
    }
    if (ec != std::errc())
        return DISP_E_TYPEMISMATCH;
    // Parsed text is always marked as a real, even "42", so integer targets take it through
    // narrowNumber's rounding path.
    out = Number{false, 0, d};
    return S_OK;
}

// Each byte becomes one UTF-16 unit, which is correct only for ASCII; this file passes only text
// from snprintf and std::to_string.
std::u16string widen(const char* s) {
    std::u16string r;
    for (; *s; ++s)
        r.push_back(static_cast<char16_t>(*s));
    return r;
}

// %G prints `digits` significant digits and drops trailing zeros: 2.5 gives "2.5", and 1e20 with
// 15 digits gives "1E+20", because %G switches to exponent form when the exponent is at least the
// precision or below -4.
std::u16string formatReal(double d, int digits) {
    if (std::isnan(d))
        return u"NaN";
    if (std::isinf(d))
        return d > 0 ? u"Infinity" : u"-Infinity";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*G", digits, d);
    return widen(buf);
}

// An integer in [lo, hi], rounding reals half to even.
HRESULT narrowNumber(const Number& n, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    // Integers are checked exactly, with no rounding: an I4 of 70000 converted to I2 is an
    // overflow.
    if (n.integral) {
        if (n.i < lo || n.i > hi)
            return DISP_E_OVERFLOW;
        out = n.i;
        return S_OK;
    }
    // NaN fails every comparison and would slip through the range test, so it is rejected here;
    // infinities do fail the range test below.
    if (std::isnan(n.d))
        return DISP_E_OVERFLOW;
    // For example 2.5 rounds to 2, but 32767.5 rounds to 32768 (its floor is odd), which is an
    // overflow for an I2.
    const double r = roundHalfEven(n.d);
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi))
        return DISP_E_OVERFLOW;
    // `r` is a whole number within [lo, hi] here, so the cast keeps it exactly.
    out = static_cast<std::int64_t>(r);
    return S_OK;
}

} // namespace

// Works from the floor: for -2.5 the floor is -3 and the difference is exactly 0.5, and fmod(-3,
// 2) is -1, so the result is -2; for 3.5 it gives 4. Infinities and NaN come back unchanged.
double roundHalfEven(double x) {
    if (!std::isfinite(x))
        return x;
    const double fl = std::floor(x);
    const double diff = x - fl;
    if (diff > 0.5)
        return fl + 1;
    if (diff < 0.5)
        return fl;
    return std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
}

// g++ 12 warns falsely about the string member of a std::variant being used uninitialised
// when a variant is assigned (a known compiler fault); the copies live here, silenced here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
Variant::Variant(const Variant& other) = default;
Variant::Variant(Variant&& other) noexcept = default;
Variant& Variant::operator=(const Variant& other) = default;
Variant& Variant::operator=(Variant&& other) noexcept = default;
Variant::~Variant() = default;
#pragma GCC diagnostic pop

VarType Variant::type() const {
    // The cases follow the order of the alternatives of `v_` in the header; reordering those
    // alternatives would mislabel every type. Index 10, the unknown pointer, takes the default
    // branch.
    switch (v_.index()) {
    case 0:
        return VarType::Empty;
    case 1:
        return VarType::Null;
    case 2:
        return VarType::Bool;
    case 3:
        return VarType::I2;
    case 4:
        return VarType::I4;
    case 5:
        return VarType::R4;
    case 6:
        return VarType::R8;
    case 7:
        return VarType::String;
    case 8:
        return VarType::Color;
    case 9:
        return VarType::Dispatch;
    default:
        return VarType::Unknown;
    }
}

const OleColor* Variant::asColor() const {
    // The pointer points into the stored ColorValue and stays valid only while this Variant is
    // unchanged.
    const auto* c = std::get_if<ColorValue>(&v_);
    return c ? &c->value : nullptr;
}

namespace {

// The plain value behind a Variant: an object gives its default member, which must not be an
// object again.
HRESULT plainValue(const Variant& v, Variant& out) {
    // An unknown pointer is asked for IDispatch. Nothing, or an object that has no IDispatch,
    // leaves `disp` null and ends as a type mismatch.
    ComPtr<IDispatch> disp;
    if (const auto* d = v.asDispatch())
        disp = *d;
    else if (const auto* u = v.asUnknown())
        disp = u->as<IDispatch>();
    else {
        // A value that is not an object is returned as a copy of itself.
        out = v;
        return S_OK;
    }
    if (!disp)
        return DISP_E_TYPEMISMATCH;
    Variant value;
    const HRESULT hr = disp->Invoke(DISPID_VALUE, InvokeFlags::PropertyGet, {}, &value);
    if (FAILED(hr))
        return hr == DISP_E_MEMBERNOTFOUND ? DISP_E_TYPEMISMATCH : hr;
    // Only one level of default member is followed, so a default value that is itself an object is
    // refused.
    if (value.isObject())
        return DISP_E_TYPEMISMATCH;
    out = std::move(value);
    return S_OK;
}

// Objects are first reduced to their default value. Empty gives 0, True gives -1 (VARIANT_TRUE), a
// colour gives its unsigned value up to 0xFFFFFFFF, and Null falls to the default case as a type
// mismatch.
HRESULT toNumber(const Variant& source, Number& out) {
    Variant v;
    if (const HRESULT hr = plainValue(source, v); FAILED(hr))
        return hr;
    switch (v.type()) {
    case VarType::Empty:
        out = Number{};
        return S_OK;
    case VarType::Bool:
        out = Number{true, *v.asBool() ? -1 : 0, 0};
        return S_OK;
    case VarType::I2:
        out = Number{true, *v.asI2(), 0};
        return S_OK;
    case VarType::I4:
        out = Number{true, *v.asI4(), 0};
        return S_OK;
    case VarType::Color:
        out = Number{true, static_cast<std::int64_t>(*v.asColor()), 0};
        return S_OK;
    case VarType::R4:
        out = Number{false, 0, static_cast<double>(*v.asR4())};
        return S_OK;
    case VarType::R8:
        out = Number{false, 0, *v.asR8()};
        return S_OK;
    case VarType::String:
        return parseNumber(*v.asString(), out);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

} // namespace

HRESULT Variant::toBool(bool& out) const {
    Variant v;
    if (const HRESULT hr = plainValue(*this, v); FAILED(hr))
        return hr;
    // The words are tried first, ignoring ASCII case and surrounding blanks; any other string is
    // read as a number, so " 0 " is false and "2.5" is true.
    if (const auto* s = v.asString()) {
        const std::u16string_view t = trimmed(*s);
        if (equalsIgnoringAsciiCase(t, u"true")) {
            out = true;
            return S_OK;
        }
        if (equalsIgnoringAsciiCase(t, u"false")) {
            out = false;
            return S_OK;
        }
    }
    Number n;
    if (const HRESULT hr = toNumber(v, n); FAILED(hr))
        return hr;
    // Every non-zero value is true, including NaN; -0.0 is false.
    out = n.integral ? n.i != 0 : n.d != 0;
    return S_OK;
}

HRESULT Variant::toI2(std::int16_t& out) const {
    Number n;
    if (const HRESULT hr = toNumber(*this, n); FAILED(hr))
        return hr;
    std::int64_t i = 0;
    if (const HRESULT hr = narrowNumber(n, INT16_MIN, INT16_MAX, i); FAILED(hr))
        return hr;
    out = static_cast<std::int16_t>(i);
    return S_OK;
}

HRESULT Variant::toI4(std::int32_t& out) const {
    // An OLE colour travels in a 32-bit integer bit for bit (system colours are negative).
    if (const auto* c = asColor()) {
        out = static_cast<std::int32_t>(*c);
        return S_OK;
    }
    Number n;
    if (const HRESULT hr = toNumber(*this, n); FAILED(hr))
        return hr;
    std::int64_t i = 0;
    if (const HRESULT hr = narrowNumber(n, INT32_MIN, INT32_MAX, i); FAILED(hr))
        return hr;
    out = static_cast<std::int32_t>(i);
    return S_OK;
}

HRESULT Variant::toR4(float& out) const {
    Number n;
    if (const HRESULT hr = toNumber(*this, n); FAILED(hr))
        return hr;
    const double d = n.asDouble();
    // Only finite values beyond the float range fail; 1e39 is an overflow, while infinities and
    // NaN pass through as they are.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        return DISP_E_OVERFLOW;
    out = static_cast<float>(d);
    return S_OK;
}

HRESULT Variant::toR8(double& out) const {
    Number n;
    if (const HRESULT hr = toNumber(*this, n); FAILED(hr))
        return hr;
    // No range check is needed, since every source type fits in a double; the only failures come
    // from toNumber.
    out = n.asDouble();
    return S_OK;
}

HRESULT Variant::toColor(OleColor& out) const {
    Number n;
    if (const HRESULT hr = toNumber(*this, n); FAILED(hr))
        return hr;
    // Negative 32-bit integers are the colours with the high bit set.
    std::int64_t i = 0;
    // The range covers both readings of 32 bits: -1 is masked to 0xFFFFFFFF, -2147483643 to
    // 0x80000005, and a real 255.5 rounds to 256.
    if (const HRESULT hr = narrowNumber(n, INT32_MIN, UINT32_MAX, i); FAILED(hr))
        return hr;
    out = static_cast<OleColor>(static_cast<std::uint64_t>(i) & 0xFFFFFFFFu);
    return S_OK;
}

HRESULT Variant::toString(std::u16string& out) const {
    Variant v;
    if (const HRESULT hr = plainValue(*this, v); FAILED(hr))
        return hr;
    switch (v.type()) {
    case VarType::Empty:
        out.clear();
        return S_OK;
    case VarType::String:
        out = *v.asString();
        return S_OK;
    case VarType::Bool:
        // Booleans give "True" and "False"; colours are printed as unsigned decimals, and Null
        // falls to the default case as a type mismatch.
        out = *v.asBool() ? u"True" : u"False";
        return S_OK;
    case VarType::I2:
        out = widen(std::to_string(*v.asI2()).c_str());
        return S_OK;
    case VarType::I4:
        out = widen(std::to_string(*v.asI4()).c_str());
        return S_OK;
    case VarType::Color:
        out = widen(std::to_string(*v.asColor()).c_str());
        return S_OK;
    case VarType::R4:
        out = formatReal(*v.asR4(), 7);
        return S_OK;
    case VarType::R8:
        out = formatReal(*v.asR8(), 15);
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT Variant::toDispatch(ComPtr<IDispatch>& out) const {
    // Objects are not reduced to a default member here. Nothing passes through as a null dispatch,
    // and a null unknown pointer also becomes Nothing.
    if (const auto* d = asDispatch()) {
        out = *d;
        return S_OK;
    }
    if (const auto* u = asUnknown()) {
        if (!*u) {
            out.reset();
            return S_OK;
        }
        // An object that does not support IDispatch is a type mismatch.
        return FAILED(u->as(out)) ? DISP_E_TYPEMISMATCH : S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT Variant::toUnknown(ComPtr<IUnknown>& out) const {
    ComPtr<IUnknown> p;
    if (const auto* d = asDispatch())
        p = d->as<IUnknown>();
    else if (const auto* u = asUnknown())
        p = *u;
    else
        return DISP_E_TYPEMISMATCH;
    // `out` is written only on success; values that are not objects leave it unchanged.
    out = std::move(p);
    return S_OK;
}

HRESULT Variant::changeType(VarType type, Variant& out) const {
    // `out` is assigned only when the conversion succeeds. Empty and Null targets succeed whatever
    // the source.
    HRESULT hr = S_OK;
    switch (type) {
    case VarType::Empty:
        out = Variant();
        return S_OK;
    case VarType::Null:
        out = Variant::null();
        return S_OK;
    case VarType::Bool: {
        bool b = false;
        if (SUCCEEDED(hr = toBool(b)))
            out = Variant(b);
        return hr;
    }
    case VarType::I2: {
        std::int16_t i = 0;
        if (SUCCEEDED(hr = toI2(i)))
            out = Variant(i);
        return hr;
    }
    case VarType::I4: {
        std::int32_t i = 0;
        if (SUCCEEDED(hr = toI4(i)))
            out = Variant(i);
        return hr;
    }
    case VarType::R4: {
        float f = 0;
        if (SUCCEEDED(hr = toR4(f)))
            out = Variant(f);
        return hr;
    }
    case VarType::R8: {
        double d = 0;
        if (SUCCEEDED(hr = toR8(d)))
            out = Variant(d);
        return hr;
    }
    case VarType::String: {
        std::u16string s;
        if (SUCCEEDED(hr = toString(s)))
            out = Variant(std::move(s));
        return hr;
    }
    case VarType::Color: {
        OleColor c = 0;
        if (SUCCEEDED(hr = toColor(c)))
            out = Variant::color(c);
        return hr;
    }
    case VarType::Dispatch: {
        ComPtr<IDispatch> d;
        if (SUCCEEDED(hr = toDispatch(d)))
            out = Variant(std::move(d));
        return hr;
    }
    case VarType::Unknown: {
        ComPtr<IUnknown> u;
        if (SUCCEEDED(hr = toUnknown(u)))
            out = Variant(std::move(u));
        return hr;
    }
    }
    // Reached only for a tag that none of the cases names, such as a number cast to VarType.
    return DISP_E_BADVARTYPE;
}

bool operator==(const Variant& a, const Variant& b) {
    // Objects with the same tag are compared through their IUnknown pointers, so two interfaces of
    // one object are equal. A dispatch and an unknown pointer have different alternatives and
    // compare unequal below.
    if (a.isObject() && b.isObject() && a.type() == b.type()) {
        ComPtr<IUnknown> x, y;
        a.toUnknown(x);
        b.toUnknown(y);
        return x == y;
    }
    // std::variant equality requires the same alternative, so an I2 of 1 differs from an I4 of 1,
    // and a NaN differs from itself.
    return a.v_ == b.v_;
}

bool sameValue(const Variant& a, const Variant& b) {
    if (a.type() == b.type())
        return a == b;
    if (a.isObject() && b.isObject()) {
        ComPtr<IUnknown> x, y;
        a.toUnknown(x);
        b.toUnknown(y);
        return x == y;
    }
    const auto integral = [](VarType t) {
        return t == VarType::Bool || t == VarType::I2 || t == VarType::I4 || t == VarType::Color;
    };
    const auto real = [](VarType t) { return t == VarType::R4 || t == VarType::R8; };
    // This must come before the real comparison: through toR8, the colour 0x80000005 becomes a
    // large positive number, but by its bits it equals the I4 -2147483643.
    if ((a.type() == VarType::Color && b.type() == VarType::I4) ||
        (a.type() == VarType::I4 && b.type() == VarType::Color)) {
        std::int32_t x = 0, y = 0;
        a.toI4(x);
        b.toI4(y);
        return x == y;
    }
    // Numbers of different types are compared as doubles: True equals an I2 of -1, and an I4 of 3
    // equals an R8 of 3.0.
    if ((integral(a.type()) || real(a.type())) && (integral(b.type()) || real(b.type()))) {
        double x = 0, y = 0;
        a.toR8(x);
        b.toR8(y);
        return x == y;
    }
    // Only `b` is converted, so the result can depend on the order: an I4 of 5 turns " 5 " into 5
    // and matches, while a failed conversion, for example of Null, means unequal.
    Variant converted;
    if (FAILED(b.changeType(a.type(), converted)))
        return false;
    return a == converted;
}

} // namespace kavento::com
