// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/com/unknown.h"

namespace kavento::com {

class Variant;

// Member identifier of a dispatch interface.
using DispId = std::int32_t;

inline constexpr DispId DISPID_VALUE = 0;
inline constexpr DispId DISPID_UNKNOWN = -1;
inline constexpr DispId DISPID_PROPERTYPUT = -3;
inline constexpr DispId DISPID_NEWENUM = -4;

// How Invoke is to treat a member. A late-bound read of `obj.Count` asks for
// Method | PropertyGet, whichever the object offers.
enum class InvokeFlags : std::uint16_t {
    Method = 1,
    PropertyGet = 2,
    PropertyPut = 4,
    PropertyPutRef = 8,
};

constexpr InvokeFlags operator|(InvokeFlags a, InvokeFlags b) {
    return static_cast<InvokeFlags>(static_cast<std::uint16_t>(a) | static_cast<std::uint16_t>(b));
}
constexpr bool hasFlag(InvokeFlags flags, InvokeFlags f) {
    return (static_cast<std::uint16_t>(flags) & static_cast<std::uint16_t>(f)) != 0;
}

// Late binding: members found by name, called by identifier with a list of Variants.
class IDispatch : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid iid = Guid::fromLiteral("{00020400-0000-0000-C000-000000000046}");

    // Names compare without regard to ASCII case. DISP_E_UNKNOWNNAME when there is no such
    // member (and *dispId is then DISPID_UNKNOWN).
    virtual HRESULT GetIDsOfNames(std::u16string_view name, DispId* dispId) = 0;

    // `args` in the natural order, first argument first; for a property put the new value is
    // the last argument. `result` may be null when the caller wants no result.
    // Failures: DISP_E_MEMBERNOTFOUND (no such member or not of this kind),
    // DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, or the member's own error.
    virtual HRESULT Invoke(DispId dispId, InvokeFlags flags, std::span<const Variant> args,
                           Variant* result) = 0;

protected:
    ~IDispatch() = default;
};

} // namespace kavento::com

// Invoke's Variant arguments: whoever can call IDispatch can also build its arguments.
#include "platform/com/variant.h"
