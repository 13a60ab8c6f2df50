/*
 * Reads the classes registered under one COM component category as CLSID text, then tries to build
 * a CGwInfo for each and keeps those that hold a gateway. Load clears both lists before refilling
 * them, so pointers taken from m_Records die with each call.
 */
#include "GwList.h"

#include "qbwin/com_ptr.h"
#include "qbwin/text.h"

using namespace qbwin;

CGwList::~CGwList()
{
    RemoveAll();
}

HRESULT CGwList::EnumGatewayClasses()
{
    m_strCLSIDs.clear();
    ComPtr<ICatInformation> categories;
    if (const HRESULT hr =
            CreateInstance(CLSID_StdComponentCategoriesMgr, CLSCTX_INPROC_SERVER, IID_ICatInformation, categories);
        FAILED(hr))
        return hr;
    if (!categories)
        return E_NOINTERFACE;
    ComPtr<IEnumGUID> classes;
    if (const HRESULT hr = categories->EnumClassesOfCategories(1, &CATID_Gateway, 0, nullptr, classes.Put());
        FAILED(hr))
        return hr;
    if (!classes)
        return S_OK;
    CLSID clsid{};
    ULONG fetched = 0;
    while (classes->Next(1, &clsid, &fetched) == S_OK && fetched == 1) {
        LPOLESTR text = nullptr;
        if (SUCCEEDED(StringFromCLSID(clsid, &text)) && text) {
            m_strCLSIDs.push_back(text::Utf16ToUtf8(text));
            // StringFromCLSID allocates the text with the COM task allocator, so it is freed here
            // once converted.
            CoTaskMemFree(text);
        }
    }
    return S_OK;
}

HRESULT CGwList::Load()
{
    RemoveAll();
    const HRESULT found = EnumGatewayClasses();
    for (const std::string& clsid : m_strCLSIDs) {
        if (clsid.empty())
            continue;
        auto record = std::make_unique<CGwInfo>();
        record->m_strCLSID = clsid;
        // The record checks the category and creates the class in process only.
        record->Load();
        // A record whose gateway could not be created is dropped here, so m_Records can be shorter
        // than m_strCLSIDs.
        if (record->m_pGateway)
            m_Records.push_back(std::move(record));
    }
    return found;
}

void CGwList::RemoveAll()
{
    m_Records.clear();
}
