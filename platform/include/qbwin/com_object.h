// ComObject<Interface, iid>: the reference counting and QueryInterface of an object that
// offers one interface (and IUnknown). It starts with no reference: whoever creates it
// takes the first through QueryInterface or a ComPtr, and the last Release deletes it.
//
// ClassFactory<Object, lock>: the class object of a server's class that cannot be
// aggregated; each CreateInstance makes a new Object. LockServer is passed to lock, a
// server's unload count, when one is given.
#pragma once

#include <atomic>

#include "qbwin/com.h"
#include "qbwin/com_ptr.h"

namespace qbwin {

template <typename Interface, const IID& Iid>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == Iid) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    std::atomic<ULONG> refs_{0};
};

template <typename Object, void (*Lock)(bool locked) = nullptr>
class ClassFactory final : public ComObject<IClassFactory, IID_IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        const ComPtr<IUnknown> object(new Object);
        return object->QueryInterface(iid, out);
    }
    HRESULT LockServer(BOOL lock) override
    {
        if constexpr (Lock != nullptr)
            Lock(lock != 0);
        return S_OK;
    }

    // The body of a server's DllGetClassObject for its one class, served:
    // CLASS_E_CLASSNOTAVAILABLE for any other.
    static HRESULT Serve(REFCLSID served, REFCLSID clsid, REFIID iid, void** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (clsid != served)
            return CLASS_E_CLASSNOTAVAILABLE;
        const ComPtr<IClassFactory> factory(new ClassFactory);
        return factory->QueryInterface(iid, out);
    }
};

}  // namespace qbwin
