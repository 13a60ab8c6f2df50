#include "gateway/GwInfo.h"

#include "qbwin/text.h"

using namespace qbwin;

namespace {

constexpr const char* kUnspecified = "Unspecified";

// S_OK for a member of the category; REGDB_E_CLASSNOTREG for a class that is not one.
HRESULT CheckGatewayClass(REFCLSID clsid)
{
    ComPtr<ICatInformation> categories;
    if (const HRESULT hr =
            CreateInstance(CLSID_StdComponentCategoriesMgr, CLSCTX_INPROC_SERVER, IID_ICatInformation, categories);
        FAILED(hr))
        return hr;
    const HRESULT hr = categories->IsClassOfCategories(clsid, 1, &CATID_Gateway, static_cast<ULONG>(-1), nullptr);
    if (FAILED(hr))
        return hr;
    return hr == S_OK ? S_OK : REGDB_E_CLASSNOTREG;
}

}  // namespace

HRESULT CGwInfo::Load()
{
    if (m_strCLSID.empty())
        return E_FAIL;
    CLSID clsid{};
    const std::u16string wide = text::Utf8ToUtf16(m_strCLSID);
    if (const HRESULT hr = CLSIDFromString(wide.c_str(), &clsid); FAILED(hr))
        return hr;
    if (const HRESULT hr = CheckGatewayClass(clsid); FAILED(hr))
        return hr;
    if (const HRESULT hr = CreateInstance(clsid, CLSCTX_INPROC_SERVER, IID_IGateway, m_pGateway); FAILED(hr))
        return hr;
    if (!m_pGateway)
        return E_NOINTERFACE;

    Bstr name;
    const HRESULT hr = m_pGateway->GetName(name.Put());
    m_strName = FAILED(hr) ? kUnspecified : name.Utf8();
    return hr;
}
