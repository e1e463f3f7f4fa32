// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/unknown.h"

namespace kavento::com {

namespace detail {

// Hands out `p` as the interface `iid` names when I or one of its parents is that interface.
template <typename I>
bool castTo(I* p, const Guid& iid, void** out) {
    if (iid == I::iid) {
        *out = p;
        return true;
    }
    if constexpr (std::is_same_v<I, IUnknown>)
        return false;
    else
        return castTo<typename I::Base>(static_cast<typename I::Base*>(p), iid, out);
}

} // namespace detail

// Reference counting and QueryInterface for a class implementing the given interfaces (each
// with `iid` and `Base`). The object is deleted when its last reference goes; create it with
// makeObject. IUnknown is reached through the first interface, which gives the object its
// identity.
template <typename First, typename... Rest>
class ComObject : public First, public Rest... {
public:
    HRESULT QueryInterface(const Guid& iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IUnknown::iid)
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        else if (!detail::castTo<First>(this, iid, object) &&
                 !(detail::castTo<Rest>(this, iid, object) || ...) && !(*object = queryExtra(iid)))
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override {
        const std::uint32_t left = --refs_;
        if (left == 0) {
            // A destructor that takes and drops a reference to its own object (handing `this`
            // to a helper, say) must not reach zero a second time and delete it again.
            refs_ = kDestroying;
            delete this;
        }
        return left;
    }

protected:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() = default;

    // For interfaces reached some other way than the class's bases; no added reference.
    virtual void* queryExtra(const Guid&) { return nullptr; }

private:
    static constexpr std::uint32_t kDestroying = 1u << 30;

    std::atomic<std::uint32_t> refs_{0};
};

// Creates a reference-counted object and hands out the first reference.
template <typename T, typename... Args>
ComPtr<T> makeObject(Args&&... args) {
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// What a server library counts to answer DllCanUnloadNow: live objects, class factories
// and LockServer locks.
class ServerModule {
public:
    void lock() { ++locks_; }
    void unlock() { --locks_; }
    bool canUnload() const { return locks_.load() == 0; }

    // LockServer: a lock taken by a client, counted among the others. Releasing one that was
    // never taken is refused (false): it would take away the lock of a live object and let the
    // library go while that object still runs.
    void lockServer() {
        ++serverLocks_;
        lock();
    }
    bool unlockServer() {
        long held = serverLocks_.load();
        do {
            if (held <= 0)
                return false;
        } while (!serverLocks_.compare_exchange_weak(held, held - 1));
        unlock();
        return true;
    }

private:
    std::atomic<long> locks_{0};
    std::atomic<long> serverLocks_{0};
};

// A member of a server's object classes: keeps the server loaded while the object lives.
class ServerLock {
public:
    explicit ServerLock(ServerModule& module)
        : module_(module) {
        module_.lock();
    }
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;
    ~ServerLock() { module_.unlock(); }

private:
    ServerModule& module_;
};

// A class factory whose objects come from `create` (which returns a new object or null).
// Refuses aggregation.
class ClassFactory final : public ComObject<IClassFactory> {
public:
    using Creator = std::function<ComPtr<IUnknown>()>;

    ClassFactory(ServerModule& module, Creator create)
        : lock_(module)
        , module_(module)
        , create_(std::move(create)) {}

    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) override {
        return guardedCall("CreateInstance", [&] {
            if (!object)
                return E_POINTER;
            *object = nullptr;
            if (outer)
                return CLASS_E_NOAGGREGATION;
            const ComPtr<IUnknown> instance = create_();
            if (!instance)
                return E_OUTOFMEMORY;
            return instance->QueryInterface(iid, object);
        });
    }
    HRESULT LockServer(bool lock) override {
        return guardedCall("LockServer", [&] {
            if (lock) {
                module_.lockServer();
                return S_OK;
            }
            if (!module_.unlockServer())
                return reportError(E_UNEXPECTED,
                                   "LockServer(false) was called without a lock to release.",
                                   "LockServer");
            return S_OK;
        });
    }

private:
    ServerLock lock_;
    ServerModule& module_;
    Creator create_;
};

// What DllGetClassObject does in a server of one class, `served`: hands out a class factory
// whose objects come from `create`.
inline HRESULT serveClassObject(const Guid& clsid, const Guid& iid, void** object,
                                const Guid& served, ServerModule& module,
                                ClassFactory::Creator create) {
    return guardedCall("DllGetClassObject", [&] {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (clsid != served)
            return CLASS_E_CLASSNOTAVAILABLE;
        const auto factory = makeObject<ClassFactory>(module, std::move(create));
        return factory->QueryInterface(iid, object);
    });
}

} // namespace kavento::com
