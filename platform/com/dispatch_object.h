// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace kavento::com {

// Member names of late binding compare without regard to ASCII case.
bool namesEqual(std::u16string_view a, std::u16string_view b);

// Argument conversion for typed member handlers; OleColor (32-bit unsigned) means a colour.
inline HRESULT fromVariant(const Variant& v, Variant& out) {
    out = v;
    return S_OK;
}
inline HRESULT fromVariant(const Variant& v, bool& out) {
    return v.toBool(out);
}
inline HRESULT fromVariant(const Variant& v, std::int16_t& out) {
    return v.toI2(out);
}
inline HRESULT fromVariant(const Variant& v, std::int32_t& out) {
    return v.toI4(out);
}
inline HRESULT fromVariant(const Variant& v, float& out) {
    return v.toR4(out);
}
inline HRESULT fromVariant(const Variant& v, double& out) {
    return v.toR8(out);
}
inline HRESULT fromVariant(const Variant& v, std::u16string& out) {
    return v.toString(out);
}
inline HRESULT fromVariant(const Variant& v, OleColor& out) {
    return v.toColor(out);
}
inline HRESULT fromVariant(const Variant& v, ComPtr<IDispatch>& out) {
    return v.toDispatch(out);
}
inline HRESULT fromVariant(const Variant& v, ComPtr<IUnknown>& out) {
    return v.toUnknown(out);
}

enum class MemberKind : std::uint8_t { Method, PropertyGet, PropertyPut, PropertyPutRef };

// One entry of a dispatch table. A property with a getter and a setter is two entries with
// the same name and DISPID.
struct DispatchMember {
    using Handler = std::function<HRESULT(std::span<const Variant> args, Variant& result)>;

    std::u16string name;
    DispId id = DISPID_UNKNOWN;
    MemberKind kind = MemberKind::Method;
    std::size_t argCount = 0; // exactly this many arguments, the new value of a put included
    Handler handler;

    // Typed forms: the arguments are converted to Args... (DISP_E_TYPEMISMATCH or
    // DISP_E_OVERFLOW before the handler runs).
    // method: fn(Args...) -> HRESULT, or fn(Args..., Variant& result) -> HRESULT.
    template <typename... Args, typename F>
    static DispatchMember method(std::u16string name, DispId id, F fn);
    // getter: fn(Args..., Variant& result) -> HRESULT; Args are the indexes of an indexed
    // property, usually none.
    template <typename... Args, typename F>
    static DispatchMember getter(std::u16string name, DispId id, F fn);
    // putter / putRef: fn(T value) -> HRESULT.
    template <typename T, typename F>
    static DispatchMember putter(std::u16string name, DispId id, F fn);
    template <typename T, typename F>
    static DispatchMember putRef(std::u16string name, DispId id, F fn);
};

namespace detail {

template <typename... Args, typename F, std::size_t... I>
HRESULT callConverted(F& fn, std::span<const Variant> args, Variant* result,
                      std::index_sequence<I...>) {
    (void)args;
    std::tuple<std::decay_t<Args>...> values;
    HRESULT hr = S_OK;
    // Stop at the first argument that does not convert.
    ((SUCCEEDED(hr) ? (hr = fromVariant(args[I], std::get<I>(values)), 0) : 0), ...);
    if (FAILED(hr))
        return hr;
    if constexpr (std::is_invocable_v<F&, std::decay_t<Args>&&..., Variant&>)
        return fn(std::move(std::get<I>(values))..., *result);
    else
        return fn(std::move(std::get<I>(values))...);
}

template <typename... Args, typename F>
DispatchMember::Handler convertingHandler(F fn) {
    return [fn = std::move(fn)](std::span<const Variant> args, Variant& result) mutable {
        return callConverted<Args...>(fn, args, &result, std::index_sequence_for<Args...>{});
    };
}

} // namespace detail

template <typename... Args, typename F>
DispatchMember DispatchMember::method(std::u16string name, DispId id, F fn) {
    return {std::move(name), id, MemberKind::Method, sizeof...(Args),
            detail::convertingHandler<Args...>(std::move(fn))};
}

template <typename... Args, typename F>
DispatchMember DispatchMember::getter(std::u16string name, DispId id, F fn) {
    static_assert(std::is_invocable_v<F&, Args..., Variant&>, "a getter gives a result");
    return {std::move(name), id, MemberKind::PropertyGet, sizeof...(Args),
            detail::convertingHandler<Args...>(std::move(fn))};
}

template <typename T, typename F>
DispatchMember DispatchMember::putter(std::u16string name, DispId id, F fn) {
    return {std::move(name), id, MemberKind::PropertyPut, 1,
            detail::convertingHandler<T>(std::move(fn))};
}

template <typename T, typename F>
DispatchMember DispatchMember::putRef(std::u16string name, DispId id, F fn) {
    return {std::move(name), id, MemberKind::PropertyPutRef, 1,
            detail::convertingHandler<T>(std::move(fn))};
}

// Finds the member a call means, checks the argument count and calls the handler. The
// shared logic of DispatchObject, usable by any IDispatch implementation.
class DispatchTable {
public:
    DispatchTable() = default;
    explicit DispatchTable(std::vector<DispatchMember> members)
        : members_(std::move(members)) {}

    void add(DispatchMember member) { members_.push_back(std::move(member)); }
    const std::vector<DispatchMember>& members() const { return members_; }

    HRESULT idOfName(std::u16string_view name, DispId* dispId) const;
    // An entry point: clears the error info of earlier calls, and turns an exception that
    // leaves a handler into a status with error info.
    HRESULT invoke(DispId dispId, InvokeFlags flags, std::span<const Variant> args,
                   Variant* result) const;

private:
    HRESULT invokeMember(DispId dispId, InvokeFlags flags, std::span<const Variant> args,
                         Variant* result) const;

    std::vector<DispatchMember> members_;
};

// IDispatch from a table. Derive with the dispatch interface(s) the class implements, fill the
// table in the constructor:
//
//   class Box final : public DispatchObject<IDispatch> {
//   public:
//       Box() {
//           addMember(DispatchMember::getter(u"Tag", 1, [this](Variant& r) {
//               r = tag_;
//               return S_OK;
//           }));
//           addMember(DispatchMember::putter<std::u16string>(u"Tag", 1,
//               [this](std::u16string v) { tag_ = std::move(v); return S_OK; }));
//       }
//   ...
template <typename First, typename... Rest>
class DispatchObject : public ComObject<First, Rest...> {
public:
    HRESULT GetIDsOfNames(std::u16string_view name, DispId* dispId) override {
        return table_.idOfName(name, dispId);
    }
    HRESULT Invoke(DispId dispId, InvokeFlags flags, std::span<const Variant> args,
                   Variant* result) override {
        return table_.invoke(dispId, flags, args, result);
    }

protected:
    void addMember(DispatchMember member) { table_.add(std::move(member)); }
    DispatchTable& table() { return table_; }

private:
    DispatchTable table_;
};

// A read-only collection as the host's language offers them (a form's `Controls`):
// `Count`, and `Item(index)` with the index from 0 or a member's `Name` (compared without
// regard to ASCII case). `Item` is the default member. The items are a snapshot.
class DispatchCollection final : public DispatchObject<IDispatch> {
public:
    static constexpr DispId countId = 1;
    static constexpr DispId itemId = DISPID_VALUE;

    explicit DispatchCollection(std::vector<ComPtr<IDispatch>> items);

    std::size_t count() const { return items_.size(); }
    const std::vector<ComPtr<IDispatch>>& items() const { return items_; }

private:
    HRESULT item(const Variant& index, Variant& result) const;

    std::vector<ComPtr<IDispatch>> items_;
};

} // namespace kavento::com
