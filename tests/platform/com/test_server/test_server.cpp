// SPDX-License-Identifier: GPL-3.0-or-later
// A minimal in-process server, loaded by the activation tests through the registry.

#include "tests/platform/com/test_server/test_server.h"

#include "platform/com/dispatch_object.h"
#include "platform/com/server_exports.h"
#include "platform/com/server_registration.h"

using namespace kavento::com;

namespace {

// module is shared by every Counter and by DllCanUnloadNow, which asks it whether unloading is
// allowed.
ServerModule module;

class Counter final : public DispatchObject<IDispatch> {
public:
    Counter()
        : lock_(module) {
        // The getter and the putter share dispid 1, so Value is one property that can be read and
        // written; Add takes dispid 2.
        addMember(DispatchMember::getter(u"Value", 1, [this](Variant& r) {
            r = value_;
            return S_OK;
        }));
        addMember(DispatchMember::putter<std::int32_t>(u"Value", 1, [this](std::int32_t v) {
            value_ = v;
            return S_OK;
        }));
        addMember(
            DispatchMember::method<std::int32_t>(u"Add", 2, [this](std::int32_t n, Variant& r) {
                value_ += n;
                r = value_;
                return S_OK;
            }));
    }

private:
    ServerLock lock_;
    std::int32_t value_ = 0;
};

ServerClass registration() {
    // The path registered is that of the module holding DllGetClassObject, which is this server
    // itself.
    return {test::kTestClassId, test::kTestProgId, "Kavento test counter",
            modulePathOf(reinterpret_cast<const void*>(&DllGetClassObject))};
}

} // namespace

namespace {
// The hook is null until a test sets it through kaventoTestServerSetClassObjectHook.
void (*classObjectHook)() = nullptr;
} // namespace

extern "C" void kaventoTestServerSetClassObjectHook(void (*hook)()) {
    classObjectHook = hook;
}

extern "C" HRESULT DllGetClassObject(const Guid& clsid, const Guid& iid, void** object) {
    // Unguarded on purpose: whatever the hook throws leaves the server as it would leave a
    // careless one.
    if (classObjectHook)
        classObjectHook();
    // Only kTestClassId is served, and every request for its class object uses a factory that
    // makes a fresh Counter.
    return serveClassObject(clsid, iid, object, test::kTestClassId, module,
                            [] { return makeObject<Counter>().as<IUnknown>(); });
}

extern "C" HRESULT DllCanUnloadNow() {
    // S_FALSE tells the caller to keep the module loaded while module refuses to unload.
    return module.canUnload() ? S_OK : S_FALSE;
}

extern "C" HRESULT DllRegisterServer() {
    return registerServerClass(registration());
}

extern "C" HRESULT DllUnregisterServer() {
    return unregisterServerClass(test::kTestClassId, test::kTestProgId);
}
