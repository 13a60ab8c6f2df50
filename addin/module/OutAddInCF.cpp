#include "OutAddInCF.h"

#include <new>

#include "AddinState.h"
#include "OutAddIn.h"

using namespace qbwin;

HRESULT COutAddInCF::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG COutAddInCF::AddRef() { return ++m_cRef; }

ULONG COutAddInCF::Release()
{
    const ULONG left = --m_cRef;
    if (left == 0)
        delete this;
    return left;
}

HRESULT COutAddInCF::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) COutAddIn;
    if (!object)
        return E_OUTOFMEMORY;
    // Counted before the query, whose reference the object's final Release counts out again.
    ++g_nLiveObjects;
    object->AddRef();
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();  // deletes it, and counts it out, when the query failed
    return hr;
}

HRESULT COutAddInCF::LockServer(BOOL lock)
{
    g_nServerLocks += lock ? 1 : -1;
    return S_OK;
}
