// ComObject<Interface, iid>: the reference counting and QueryInterface of an object that
// offers one interface (and IUnknown). It starts with no reference: whoever creates it
// takes the first through QueryInterface or a ComPtr, and the last Release deletes it.
#pragma once

#include <atomic>

#include "qbwin/com.h"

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

}  // namespace qbwin
