// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/variant.h"

namespace kavento::com {

// Named values a host keeps for a control with its own design (persistence).
class IPropertyBag : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid iid = Guid::fromLiteral("{290F28AE-7849-4C7B-9F55-64009227467E}");

    // E_INVALIDARG when the bag holds no value of that name (names compare without regard
    // to ASCII case).
    virtual HRESULT read(std::u16string_view name, Variant& value) = 0;
    // Stores or replaces the value.
    virtual HRESULT write(std::u16string_view name, const Variant& value) = 0;

protected:
    ~IPropertyBag() = default;
};

// What a control offers to be saved with its host's design and restored from it.
class IPersistPropertyBag : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid iid = Guid::fromLiteral("{E2BD7668-199A-43A4-85B3-DF83DC84006B}");

    // A new instance without stored design: every property takes its default.
    virtual HRESULT initNew() = 0;
    virtual HRESULT load(IPropertyBag* bag) = 0;
    virtual HRESULT save(IPropertyBag* bag) = 0;

protected:
    ~IPersistPropertyBag() = default;
};

// Reads `name`, giving `defaultValue` when the bag does not hold it. Other failures of the bag
// are returned.
HRESULT readProperty(IPropertyBag* bag, std::u16string_view name, Variant& value,
                     const Variant& defaultValue);

// Writes `name` unless `value` equals `defaultValue` (sameValue), so that a design keeps only
// what differs from the defaults. S_FALSE when nothing was written.
HRESULT writeProperty(IPropertyBag* bag, std::u16string_view name, const Variant& value,
                      const Variant& defaultValue);

// A property bag in memory, for hosts: values in the order they were first written.
class MemoryPropertyBag final : public ComObject<IPropertyBag> {
public:
    HRESULT read(std::u16string_view name, Variant& value) override;
    HRESULT write(std::u16string_view name, const Variant& value) override;

    std::size_t size() const { return entries_.size(); }
    bool contains(std::u16string_view name) const { return indexOf(name) < entries_.size(); }
    std::vector<std::u16string> names() const;
    void clear() { entries_.clear(); }

private:
    // entries_.size() when absent.
    std::size_t indexOf(std::u16string_view name) const;

    std::vector<std::pair<std::u16string, Variant>> entries_;
};

} // namespace kavento::com
