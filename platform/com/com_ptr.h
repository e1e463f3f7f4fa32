// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/com/unknown.h"

namespace kavento::com {

// Owning reference to a component object: AddRef on copy, Release when it lets go.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference of its own (the caller keeps whatever it held).
    explicit ComPtr(T* p)
        : p_(p) {
        addRef();
    }
    ComPtr(const ComPtr& other)
        : p_(other.p_) {
        addRef();
    }
    ComPtr(ComPtr&& other) noexcept
        : p_(std::exchange(other.p_, nullptr)) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> ComPtr(const ComPtr<U>& other)
        : p_(other.get()) {
        addRef();
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> ComPtr(ComPtr<U>&& other)
    noexcept
        : p_(other.detach()) {}
    ~ComPtr() { release(); }

    ComPtr& operator=(const ComPtr& other) {
        ComPtr(other).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    // Adopts a reference the caller already owns (as handed out by QueryInterface).
    static ComPtr adopt(T* p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    // Gives up ownership without releasing.
    T* detach() { return std::exchange(p_, nullptr); }
    void reset() {
        release();
        p_ = nullptr;
    }
    void swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // For out parameters: releases what is held and lets the callee store a new reference.
    T** put() {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    // QueryInterface for U; a null pointer when the object lacks it (or this is null).
    template <typename U>
    ComPtr<U> as() const {
        ComPtr<U> r;
        if (p_)
            p_->QueryInterface(U::iid, r.putVoid());
        return r;
    }
    template <typename U>
    HRESULT as(ComPtr<U>& out) const {
        if (!p_) {
            out.reset();
            return E_POINTER;
        }
        return p_->QueryInterface(U::iid, out.putVoid());
    }

    template <typename U>
    friend bool operator==(const ComPtr& a, const ComPtr<U>& b) {
        return a.get() == b.get();
    }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    void addRef() {
        if (p_)
            p_->AddRef();
    }
    void release() {
        if (p_)
            p_->Release();
    }

    T* p_ = nullptr;
};

// True when both pointers reach the same object (compared through their IUnknown, as
// identity is defined for component objects).
template <typename A, typename B>
bool sameObject(const ComPtr<A>& a, const ComPtr<B>& b) {
    if (!a || !b)
        return !a && !b;
    return a.template as<IUnknown>().get() == b.template as<IUnknown>().get();
}

} // namespace kavento::com
