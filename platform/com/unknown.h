// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace kavento::com {

// The root of every component interface. Each interface names its identifier as `iid` and its
// parent interface as `Base`, so that QueryInterface and ComPtr can find both.
class IUnknown {
public:
    static constexpr Guid iid = Guid::fromLiteral("{00000000-0000-0000-C000-000000000046}");

    // On success *object holds an added reference; on failure it is set to null.
    virtual HRESULT QueryInterface(const Guid& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    // Objects end through Release, never through delete on an interface pointer.
    ~IUnknown() = default;
};

} // namespace kavento::com
