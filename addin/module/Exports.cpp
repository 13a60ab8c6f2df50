// The library's four exports; nothing else is visible outside it (see quillpost.map).
#include <new>

#include "AddinState.h"
#include "ModuleState.h"
#include "OutAddInCF.h"
#include "Registration.h"

using namespace qbwin;

namespace {

// {70F2E603-48A4-4df7-B60A-AA85C4B70C7B}
constexpr CLSID kAddinClsid{0x70F2E603, 0x48A4, 0x4DF7, {0xB6, 0x0A, 0xAA, 0x85, 0xC4, 0xB7, 0x0C, 0x7B}};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return g_nLiveObjects == 0 && g_nServerLocks == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != kAddinClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) COutAddInCF;
    if (!factory)
        return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();  // deleted here when the query failed
    return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    const CAddinModuleState state;
    return RegisterServer();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    const CAddinModuleState state;
    return UnregisterServer();
}
