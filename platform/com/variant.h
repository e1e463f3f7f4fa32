// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace kavento::com {

// Type tags; the values are the platform's, so that a type reads the same in a dump.
enum class VarType : std::uint16_t {
    Empty = 0,
    Null = 1,
    I2 = 2,
    I4 = 3,
    R4 = 4,
    R8 = 5,
    String = 8,
    Dispatch = 9,
    Bool = 11,
    Unknown = 13,
    Color = 19, // OLE colour: 32-bit unsigned
};

// 0x00BBGGRR for a plain colour, 0x80000000 | index for a system colour.
using OleColor = std::uint32_t;

// The Boolean of the host's language as a 16-bit integer.
inline constexpr std::int16_t VARIANT_TRUE = -1;
inline constexpr std::int16_t VARIANT_FALSE = 0;

// A value of one of the types above. Dispatch and unknown pointers are held with a reference;
// a null dispatch pointer is "Nothing", the value of an object property that holds no object.
class Variant {
public:
    Variant() = default;
    // Out of line: keeps the copying of the inner std::variant in one translation unit.
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();
    Variant(bool v)
        : v_(v) {}
    Variant(std::int16_t v)
        : v_(v) {}
    Variant(std::int32_t v)
        : v_(v) {}
    Variant(float v)
        : v_(v) {}
    Variant(double v)
        : v_(v) {}
    Variant(std::u16string v)
        : v_(std::move(v)) {}
    Variant(std::u16string_view v)
        : v_(std::u16string(v)) {}
    Variant(const char16_t* v)
        : v_(std::u16string(v)) {}
    Variant(ComPtr<IDispatch> v)
        : v_(std::move(v)) {}
    Variant(ComPtr<IUnknown> v)
        : v_(std::move(v)) {}
    template <typename T>
    requires(std::is_convertible_v<T*, IDispatch*> && !std::is_same_v<T, IDispatch>)
        Variant(const ComPtr<T>& v)
        : v_(ComPtr<IDispatch>(v)) {}
    template <typename T>
    requires(std::is_convertible_v<T*, IUnknown*> && !std::is_convertible_v<T*, IDispatch*> &&
             !std::is_same_v<T, IUnknown>) Variant(const ComPtr<T>& v)
        : v_(ComPtr<IUnknown>(v)) {}
    // Raw pointers are taken with a reference of the Variant's own.
    Variant(IDispatch* v)
        : v_(ComPtr<IDispatch>(v)) {}
    Variant(IUnknown* v)
        : v_(ComPtr<IUnknown>(v)) {}
    // Any other pointer would silently become a Boolean.
    template <typename T>
    requires(!std::is_convertible_v<T*, IUnknown*> && !std::is_same_v<T, const char16_t>)
        Variant(T*)
    = delete;

    static Variant null() {
        Variant v;
        v.v_ = NullValue{};
        return v;
    }
    static Variant color(OleColor c) {
        Variant v;
        v.v_ = ColorValue{c};
        return v;
    }
    // A dispatch Variant holding no object.
    static Variant nothing() { return Variant(ComPtr<IDispatch>()); }

    VarType type() const;
    bool isEmpty() const { return v_.index() == 0; }
    bool isObject() const { return type() == VarType::Dispatch || type() == VarType::Unknown; }

    // The stored value when the type is exactly that; null otherwise.
    const bool* asBool() const { return std::get_if<bool>(&v_); }
    const std::int16_t* asI2() const { return std::get_if<std::int16_t>(&v_); }
    const std::int32_t* asI4() const { return std::get_if<std::int32_t>(&v_); }
    const float* asR4() const { return std::get_if<float>(&v_); }
    const double* asR8() const { return std::get_if<double>(&v_); }
    const std::u16string* asString() const { return std::get_if<std::u16string>(&v_); }
    const OleColor* asColor() const;
    const ComPtr<IDispatch>* asDispatch() const { return std::get_if<ComPtr<IDispatch>>(&v_); }
    const ComPtr<IUnknown>* asUnknown() const { return std::get_if<ComPtr<IUnknown>>(&v_); }

    // Conversions as late binding does them. Failures: DISP_E_TYPEMISMATCH (no sensible
    // conversion, text that is no number, Null, Nothing where a value is needed) and
    // DISP_E_OVERFLOW (out of range). Reals become integers rounding halves to even.
    // An object converts to a plain value through its default member (DISPID_VALUE).
    HRESULT toBool(bool& out) const;
    HRESULT toI2(std::int16_t& out) const;
    HRESULT toI4(std::int32_t& out) const;
    HRESULT toR4(float& out) const;
    HRESULT toR8(double& out) const;
    HRESULT toString(std::u16string& out) const;
    HRESULT toColor(OleColor& out) const;
    HRESULT toDispatch(ComPtr<IDispatch>& out) const;
    HRESULT toUnknown(ComPtr<IUnknown>& out) const;
    HRESULT changeType(VarType type, Variant& out) const;

    // Same type and same value; objects by identity.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    struct NullValue {
        bool operator==(const NullValue&) const = default;
    };
    struct ColorValue {
        OleColor value;
        bool operator==(const ColorValue&) const = default;
    };

    std::variant<std::monostate, NullValue, bool, std::int16_t, std::int32_t, float, double,
                 std::u16string, ColorValue, ComPtr<IDispatch>, ComPtr<IUnknown>>
        v_;
};

// Loose equality as the host's language compares values: numbers of different types by value
// (an OLE colour and a 32-bit integer by their bits), other mixed types after converting `b` to
// the type of `a`. Used where a value is compared with a default.
bool sameValue(const Variant& a, const Variant& b);

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double x);

} // namespace kavento::com
