// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/property_bag.h"

#include "platform/com/dispatch_object.h"

namespace kavento::com {

// Only E_INVALIDARG, which means the name is absent, becomes the default. Other failures return
// with `value` untouched, because the bag reads into a local first.
HRESULT readProperty(IPropertyBag* bag, std::u16string_view name, Variant& value,
                     const Variant& defaultValue) {
    if (!bag)
        return E_POINTER;
    Variant stored;
    const HRESULT hr = bag->read(name, stored);
    if (hr == E_INVALIDARG) {
        value = defaultValue;
        return S_OK;
    }
    if (FAILED(hr))
        return hr;
    value = std::move(stored);
    return S_OK;
}

HRESULT writeProperty(IPropertyBag* bag, std::u16string_view name, const Variant& value,
                      const Variant& defaultValue) {
    if (!bag)
        return E_POINTER;
    // A value equal to the default writes nothing and returns S_FALSE. A value already stored
    // under that name stays in the bag.
    if (sameValue(value, defaultValue))
        return S_FALSE;
    return bag->write(name, value);
}

// A linear scan with namesEqual that returns entries_.size() for an absent name.
std::size_t MemoryPropertyBag::indexOf(std::u16string_view name) const {
    std::size_t i = 0;
    while (i < entries_.size() && !namesEqual(entries_[i].first, name))
        ++i;
    return i;
}

HRESULT MemoryPropertyBag::read(std::u16string_view name, Variant& value) {
    const std::size_t i = indexOf(name);
    if (i == entries_.size())
        return E_INVALIDARG;
    value = entries_[i].second;
    return S_OK;
}

HRESULT MemoryPropertyBag::write(std::u16string_view name, const Variant& value) {
    // An empty name is refused here, while reading an empty name only reports it absent.
    if (name.empty())
        return E_INVALIDARG;
    const std::size_t i = indexOf(name);
    if (i < entries_.size())
        entries_[i].second = value;
    else
        entries_.emplace_back(std::u16string(name), value);
    return S_OK;
}

std::vector<std::u16string> MemoryPropertyBag::names() const {
    std::vector<std::u16string> result;
    for (const auto& entry : entries_)
        result.push_back(entry.first);
    return result;
}

} // namespace kavento::com
