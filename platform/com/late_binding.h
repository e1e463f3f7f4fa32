// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace kavento::com {

// Late-bound calls by member name, as the host's language makes them: the name is resolved
// with GetIDsOfNames on every call. A null object gives CTL_E_OBJECTREQUIRED.

// Reads a property (Method | PropertyGet, so a parameterless method also answers).
HRESULT getProperty(IDispatch* object, std::u16string_view name, Variant& result,
                    std::span<const Variant> indexes = {});
// Assigns a value (PropertyPut).
HRESULT putProperty(IDispatch* object, std::u16string_view name, const Variant& value);
// Assigns an object reference (PropertyPutRef); a null dispatch Variant clears it.
HRESULT putPropertyRef(IDispatch* object, std::u16string_view name, const Variant& value);
// Calls a method; `result` may be null.
HRESULT callMethod(IDispatch* object, std::u16string_view name, std::span<const Variant> args,
                   Variant* result = nullptr);
inline HRESULT callMethod(IDispatch* object, std::u16string_view name,
                          std::initializer_list<Variant> args, Variant* result = nullptr) {
    return callMethod(object, name, std::span<const Variant>(args.begin(), args.size()), result);
}

// The items of a collection with `Count` and `Item(i)` (from 0), in order.
HRESULT collectionItems(IDispatch* collection, std::vector<ComPtr<IDispatch>>& items);

} // namespace kavento::com
