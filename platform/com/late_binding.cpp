// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/late_binding.h"

#include <vector>

namespace kavento::com {

namespace {

// The shared path of every helper below. It resolves the name to a dispatch id with GetIDsOfNames
// on each call, with nothing cached, then invokes with the given flags. A null object gives
// CTL_E_OBJECTREQUIRED before any call. A failed name lookup is returned unchanged, and Invoke is
// then never reached.
HRESULT invokeByName(IDispatch* object, std::u16string_view name, InvokeFlags flags,
                     std::span<const Variant> args, Variant* result) {
    if (!object)
        return CTL_E_OBJECTREQUIRED;
    DispId id = DISPID_UNKNOWN;
    if (const HRESULT hr = object->GetIDsOfNames(name, &id); FAILED(hr))
        return hr;
    return object->Invoke(id, flags, args, result);
}

} // namespace

HRESULT getProperty(IDispatch* object, std::u16string_view name, Variant& result,
                    std::span<const Variant> indexes) {
    // Passing both Method and PropertyGet lets a parameterless method answer a property read. The
    // `indexes` become the arguments of an indexed property such as Item(i).
    return invokeByName(object, name, InvokeFlags::Method | InvokeFlags::PropertyGet, indexes,
                        &result);
}

HRESULT putProperty(IDispatch* object, std::u16string_view name, const Variant& value) {
    // The value goes as a one-element span over `value` itself, and no result is requested.
    return invokeByName(object, name, InvokeFlags::PropertyPut, std::span(&value, 1), nullptr);
}

HRESULT putPropertyRef(IDispatch* object, std::u16string_view name, const Variant& value) {
    return invokeByName(object, name, InvokeFlags::PropertyPutRef, std::span(&value, 1), nullptr);
}

HRESULT callMethod(IDispatch* object, std::u16string_view name, std::span<const Variant> args,
                   Variant* result) {
    return invokeByName(object, name, InvokeFlags::Method, args, result);
}

// `items` is cleared first, so after a failure it holds only the items gathered before the failing
// index. Count is read once, then Item(i) for i from 0 to Count-1. A Count of zero or less gives
// an empty vector and S_OK.
HRESULT collectionItems(IDispatch* collection, std::vector<ComPtr<IDispatch>>& items) {
    items.clear();
    Variant count;
    if (const HRESULT hr = getProperty(collection, u"Count", count); FAILED(hr))
        return hr;
    std::int32_t n = 0;
    // Count must convert to a 32-bit integer; if the conversion fails, its code is returned.
    if (const HRESULT hr = count.toI4(n); FAILED(hr))
        return hr;
    for (std::int32_t i = 0; i < n; ++i) {
        const Variant index(i);
        Variant item;
        if (const HRESULT hr = getProperty(collection, u"Item", item, std::span(&index, 1));
            FAILED(hr))
            return hr;
        ComPtr<IDispatch> d;
        // Every item must convert to a dispatch pointer; an item that is not an object stops the
        // walk with that failure.
        if (const HRESULT hr = item.toDispatch(d); FAILED(hr))
            return hr;
        items.push_back(std::move(d));
    }
    return S_OK;
}

} // namespace kavento::com
