// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/com/unknown.h"

namespace kavento::com {

// Makes the objects of one class; what a server hands out from DllGetClassObject.
class IClassFactory : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid iid = Guid::fromLiteral("{00000001-0000-0000-C000-000000000046}");

    // `outer` is for aggregation, which our servers refuse (CLASS_E_NOAGGREGATION).
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) = 0;
    // Keeps the server loaded while locked, even with no object alive.
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

} // namespace kavento::com
