// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/dispatch_object.h"

#include "platform/com/error_info.h"
#include "platform/com/late_binding.h"

namespace kavento::com {

// Only A-Z are folded; every other code unit must match exactly. For example, "count" equals
// "COUNT", but non-ASCII letters that differ only in case are unequal.
bool namesEqual(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

HRESULT DispatchTable::idOfName(std::u16string_view name, DispId* dispId) const {
    if (!dispId)
        return E_POINTER;
    // The first match in table order wins. A getter and putter pair share one name and DISPID, so
    // either entry gives the same id.
    for (const DispatchMember& m : members_) {
        if (namesEqual(m.name, name)) {
            *dispId = m.id;
            return S_OK;
        }
    }
    *dispId = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT DispatchTable::invoke(DispId dispId, InvokeFlags flags, std::span<const Variant> args,
                              Variant* result) const {
    // guardedCall clears earlier error info and turns a handler's exception into a status, so none
    // leaves Invoke.
    return guardedCall("Invoke", [&] { return invokeMember(dispId, flags, args, result); });
}

HRESULT DispatchTable::invokeMember(DispId dispId, InvokeFlags flags, std::span<const Variant> args,
                                    Variant* result) const {
    // Method before property get: a late-bound `obj.Count` asks for either.
    static constexpr std::pair<InvokeFlags, MemberKind> order[] = {
        {InvokeFlags::Method, MemberKind::Method},
        {InvokeFlags::PropertyGet, MemberKind::PropertyGet},
        {InvokeFlags::PropertyPut, MemberKind::PropertyPut},
        {InvokeFlags::PropertyPutRef, MemberKind::PropertyPutRef},
    };
    const DispatchMember* chosen = nullptr;
    // Requested kinds are tried in the fixed order above, and the first kind with a member of this
    // id wins. For example, Method|PropertyGet on Count finds no method entry, then finds the
    // getter.
    for (const auto& [flag, kind] : order) {
        if (!hasFlag(flags, flag))
            continue;
        for (const DispatchMember& m : members_) {
            if (m.id == dispId && m.kind == kind) {
                chosen = &m;
                break;
            }
        }
        if (chosen)
            break;
    }
    // An entry without a handler is treated like a missing member.
    if (!chosen || !chosen->handler)
        return DISP_E_MEMBERNOTFOUND;
    // The argument count must match exactly; there are no optional arguments. For example, Item
    // called with no index gives DISP_E_BADPARAMCOUNT.
    if (args.size() != chosen->argCount)
        return DISP_E_BADPARAMCOUNT;
    // The handler writes into a local, so a failing handler leaves *result untouched, and a put
    // always hands back an empty Variant.
    Variant value;
    const HRESULT hr = chosen->handler(args, value);
    if (SUCCEEDED(hr) && result)
        *result =
            chosen->kind == MemberKind::PropertyPut || chosen->kind == MemberKind::PropertyPutRef
                ? Variant()
                : std::move(value);
    return hr;
}

DispatchCollection::DispatchCollection(std::vector<ComPtr<IDispatch>> items)
    : items_(std::move(items)) {
    // Count is read from items_ at each call, and items_ is fixed once built.
    addMember(DispatchMember::getter(u"Count", countId, [this](Variant& r) {
        r = static_cast<std::int32_t>(items_.size());
        return S_OK;
    }));
    // Item is registered as both getter and method under DISPID_VALUE, so a call asking for either
    // kind finds it. The Variant argument passes through unconverted, and item() decides how to
    // read it.
    const auto item = [this](Variant index, Variant& r) { return this->item(index, r); };
    addMember(DispatchMember::getter<Variant>(u"Item", itemId, item));
    addMember(DispatchMember::method<Variant>(u"Item", itemId, item));
}

HRESULT DispatchCollection::item(const Variant& index, Variant& result) const {
    // A string index is always a name lookup, never converted to a number, so "2" looks for an
    // item named "2". Items whose Name cannot be read as text are skipped, and the first match
    // wins.
    if (const auto* name = index.asString()) {
        for (const ComPtr<IDispatch>& it : items_) {
            Variant itemName;
            if (SUCCEEDED(getProperty(it.get(), u"Name", itemName)) && itemName.asString() &&
                namesEqual(*itemName.asString(), *name)) {
                result = it;
                return S_OK;
            }
        }
        return DISP_E_BADINDEX;
    }
    std::int32_t i = 0;
    // Any non-string index goes through toI4, and its conversion failure is returned as is.
    if (const HRESULT hr = index.toI4(i); FAILED(hr))
        return hr;
    // The valid range is 0 to count-1. With three items, index 3 or -1 gives DISP_E_BADINDEX.
    if (i < 0 || static_cast<std::size_t>(i) >= items_.size())
        return DISP_E_BADINDEX;
    result = items_[static_cast<std::size_t>(i)];
    return S_OK;
}

} // namespace kavento::com
