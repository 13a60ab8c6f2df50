// ComPtr<T>: owns one reference to a COM object. Built from a raw pointer it adds a
// reference of its own (the caller keeps theirs); Attach takes over a reference the caller
// already owns, such as one returned through an out parameter (see Put).
#pragma once

#include <utility>

#include "qbwin/com.h"

namespace qbwin {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    explicit ComPtr(T* p) : p_(p) { AddRefHeld(); }
    ComPtr(const ComPtr& other) : p_(other.p_) { AddRefHeld(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <typename U>
    ComPtr(const ComPtr<U>& other) : p_(other.Get())
    {
        AddRefHeld();
    }
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    static ComPtr Attach(T* p)
    {
        ComPtr out;
        out.p_ = p;
        return out;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset()
    {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }

    // Releases what is held and gives the slot for an out parameter.
    T** Put()
    {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // The object's interface iid into out (E_POINTER when nothing is held).
    template <typename U>
    HRESULT QueryInterface(REFIID iid, ComPtr<U>& out) const
    {
        out.Reset();
        if (!p_)
            return E_POINTER;
        return p_->QueryInterface(iid, out.PutVoid());
    }

    // Hands a new reference to an out parameter.
    HRESULT CopyTo(T** out) const
    {
        if (!out)
            return E_POINTER;
        *out = p_;
        AddRefHeld();
        return S_OK;
    }

private:
    void AddRefHeld() const
    {
        if (p_)
            p_->AddRef();
    }

    T* p_ = nullptr;
};

// CoCreateInstance into a ComPtr.
template <typename T>
HRESULT CreateInstance(REFCLSID clsid, DWORD context, REFIID iid, ComPtr<T>& out)
{
    return CoCreateInstance(clsid, nullptr, context, iid, out.PutVoid());
}

}  // namespace qbwin
