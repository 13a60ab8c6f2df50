#include "QuillprefsModule.h"

#include "PropPage.h"
#include "QuillprefsApp.h"
#include "Resource.h"
#include "qbwin/com_object.h"
#include "qbwin/text.h"
#include "qbwin/typelib.h"

using namespace qbwin;

CQuillprefsModule _Module;

namespace {

// The page's class object. The page is not made as part of another object: CLASS_E_NOAGGREGATION.
class CPropPageFactory final : public ComObject<IClassFactory, IID_IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        const ComPtr<PropertyPage> page(new CPropPage);
        return page->QueryInterface(iid, out);
    }
    HRESULT LockServer(BOOL lock) override
    {
        lock ? _Module.Lock() : _Module.Unlock();
        return S_OK;
    }
};

}  // namespace

CQuillprefsModule::CQuillprefsModule() : m_strAppId(FormatGuid(kQuillprefsAppId)) {}

long CQuillprefsModule::Lock()
{
    return ++m_nLockCnt;
}

long CQuillprefsModule::Unlock()
{
    return --m_nLockCnt;
}

std::vector<Replacement> CQuillprefsModule::AddCommonRGSReplacements() const
{
    return {{"APPID", m_strAppId}};
}

HRESULT CQuillprefsModule::DllCanUnloadNow() const
{
    return m_nLockCnt <= 0 ? S_OK : S_FALSE;
}

HRESULT CQuillprefsModule::DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    // The one class the library serves; the out pointer is checked first, whatever the class.
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_PropPage)
        return CLASS_E_CLASSNOTAVAILABLE;
    const ComPtr<IClassFactory> factory(new CPropPageFactory);
    return factory->QueryInterface(iid, out);
}

HRESULT CQuillprefsModule::DllRegisterServer()
{
    UpdateRegistryFromResource(OptionsModule(), IDR_QUILLPREFS, true, AddCommonRGSReplacements());
    if (const HRESULT hr = UpdateClassRegistry(true); FAILED(hr))
        return hr;
    // The framework's own class factories: the library has none, so nothing can fail here.
    return S_OK;
}

HRESULT CQuillprefsModule::DllUnregisterServer()
{
    UpdateRegistryFromResource(OptionsModule(), IDR_QUILLPREFS, false, AddCommonRGSReplacements());
    if (const HRESULT hr = UpdateClassRegistry(false); FAILED(hr))
        return hr;
    return S_OK;
}

HRESULT CQuillprefsModule::UpdateClassRegistry(bool doRegister)
{
    if (const HRESULT hr = UpdatePropPageRegistry(doRegister); FAILED(hr))
        return hr;
    const HRESULT hr = doRegister ? AtlRegisterTypeLib(OptionsModule()) : AtlUnRegisterTypeLib(OptionsModule());
    // Removing a type library that is not registered leaves nothing to do.
    return !doRegister && hr == TYPE_E_REGISTRYACCESS ? S_OK : hr;
}

HRESULT UpdatePropPageRegistry(bool doRegister)
{
    const std::string miscStatus = text::Format("%lu", static_cast<unsigned long>(kPropPageMiscStatus));
    std::vector<Replacement> replacements = _Module.AddCommonRGSReplacements();
    replacements.emplace_back("OLEMISC", miscStatus);
    return UpdateRegistryFromResource(OptionsModule(), IDR_PROPPAGE, doRegister, replacements);
}
