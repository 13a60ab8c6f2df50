#include "MapiSession.h"

#include <strings.h>

#include <cstring>

#include "settings/Config.h"

using namespace qbwin;

// Set while a lookup holds the messaging library initialised; cleared by the Close that
// uninitialises it.
int g_bMapiInitialized = 0;

namespace {

// The Exchange global address list: the Exchange provider's container of id 0.
struct GlobalListRestriction {
    SPropValue provider{PR_AB_PROVIDER_ID, 0, {}};
    SPropValue containerId{PR_EMS_AB_CONTAINERID, 0, {}};
    SRestriction terms[2];
    SRestriction all;

    GlobalListRestriction()
    {
        provider.Value.bin = {sizeof(MAPIUID), const_cast<BYTE*>(MUIDEMSAB.ab)};
        containerId.Value.l = 0;
        terms[0].rt = RES_PROPERTY;
        terms[0].res.resProperty = {RELOP_EQ, PR_AB_PROVIDER_ID, &provider};
        terms[1].rt = RES_PROPERTY;
        terms[1].res.resProperty = {RELOP_EQ, PR_EMS_AB_CONTAINERID, &containerId};
        all.rt = RES_AND;
        all.res.resAnd = {2, terms};
    }
    GlobalListRestriction(const GlobalListRestriction&) = delete;
    GlobalListRestriction& operator=(const GlobalListRestriction&) = delete;
};

struct RowsFree {
    void operator()(SRowSet* rows) const { FreeProws(rows); }
};
struct AdrListFree {
    void operator()(ADRLIST* list) const { FreePadrlist(list); }
};

HRESULT CopyEntryId(const SBinary& from, MapiEntryId& out)
{
    void* copy = nullptr;
    if (FAILED(MAPIAllocateBuffer(from.cb, &copy)))
        return E_OUTOFMEMORY;
    std::memcpy(copy, from.lpb, from.cb);
    out.id.reset(static_cast<ENTRYID*>(copy));
    out.size = from.cb;
    return S_OK;
}

// The first proxy address whose five-character prefix passes the test, without the prefix.
const char* FindProxy(const SLPSTRArray& proxies, bool (*prefixMatches)(const char*))
{
    for (ULONG i = 0; i < proxies.cValues; ++i) {
        const char* proxy = proxies.lppszA[i];
        if (proxy && std::strlen(proxy) >= 5 && prefixMatches(proxy))
            return proxy + 5;
    }
    return nullptr;
}

std::string MailboxName()
{
    std::string name;
    CConfig().GetString("MailboxName", name);
    return name;
}

}  // namespace

HRESULT CMapiSession::Open()
{
    if (m_pSession)
        return S_OK;
    HRESULT hr = MAPIInitialize(nullptr);
    if (SUCCEEDED(hr)) {
        g_bMapiInitialized = 1;
        hr = MAPILogonEx(0, nullptr, nullptr, MAPI_LOGON_UI, m_pSession.Put());
    }
    if (SUCCEEDED(hr))
        hr = m_pSession->OpenAddressBook(0, nullptr, 0, m_pAddrBook.Put());
    if (FAILED(hr))
        Close();
    return hr;
}

void CMapiSession::Close()
{
    m_pAddrBook.Reset();
    if (m_pSession) {
        m_pSession->Logoff(0, 0, 0);
        m_pSession.Reset();
    }
    if (g_bMapiInitialized) {
        MAPIUninitialize();
        g_bMapiInitialized = 0;
    }
}

HRESULT CMapiSession::GetIdentity(std::string& name, std::string& address)
{
    HRESULT hr = Open();
    if (FAILED(hr))
        return hr;
    hr = [&]() -> HRESULT {
        ULONG idSize = 0;
        LPENTRYID rawId = nullptr;
        if (FAILED(m_pSession->QueryIdentity(&idSize, &rawId)))
            return MAPI_E_NOT_FOUND;
        const MapiBuffer<ENTRYID> id(rawId);
        ComPtr<IMAPIProp> user;
        ULONG type = 0;
        if (const HRESULT opened =
                m_pSession->OpenEntry(idSize, id.get(), nullptr, 0, &type, reinterpret_cast<IUnknown**>(user.Put()));
            FAILED(opened))
            return opened;
        if (type != MAPI_MAILUSER)
            return E_FAIL;

        SizedSPropTagArray<3> tags{3, {PR_DISPLAY_NAME, PR_EMAIL_ADDRESS, PR_ADDRTYPE}};
        ULONG count = 0;
        LPSPropValue rawProps = nullptr;
        if (const HRESULT got = user->GetProps(tags.get(), 0, &count, &rawProps); FAILED(got))
            return got;
        const MapiBuffer<SPropValue> props(rawProps);
        if (count != 3 || props.get()[0].ulPropTag != PR_DISPLAY_NAME || props.get()[1].ulPropTag != PR_EMAIL_ADDRESS ||
            props.get()[2].ulPropTag != PR_ADDRTYPE)
            return MAPI_E_NOT_FOUND;
        name = props.get()[0].Value.lpszA;
        address = props.get()[1].Value.lpszA;
        if (std::strcmp(props.get()[2].Value.lpszA, "SMTP") == 0)
            return S_OK;
        // Only the user's own identity may be redirected to another mailbox.
        const std::string mailbox = MailboxName();
        std::string smtp;
        const HRESULT found = LookUpPrimarySmtp(mailbox.empty() ? address : mailbox, address, smtp);
        if (SUCCEEDED(found))
            address = smtp;
        return found;
    }();
    Close();
    return hr;
}

HRESULT CMapiSession::GetPrimarySmtpAddress(const std::string& name, std::string& out)
{
    const bool ownSession = !m_pSession;
    HRESULT hr = Open();
    if (SUCCEEDED(hr))
        hr = LookUpPrimarySmtp(name, name, out);
    if (ownSession)
        Close();
    return hr;
}

HRESULT CMapiSession::LookUpPrimarySmtp(const std::string& displayName, const std::string& address, std::string& out)
{
    MapiEntryId listId;
    if (const HRESULT hr = FindExchangeAddressBook(m_pAddrBook.Get(), listId); FAILED(hr))
        return hr;
    ComPtr<IMAPIContainer> list;
    ULONG type = 0;
    if (const HRESULT hr = m_pAddrBook->OpenEntry(listId.size, listId.id.get(), &IID_IMAPIContainer,
                                                  MAPI_BEST_ACCESS | MAPI_DEFERRED_ERRORS, &type,
                                                  reinterpret_cast<IUnknown**>(list.Put()));
        FAILED(hr))
        return hr;
    MapiEntryId entryId;
    if (const HRESULT hr = ResolveEntryId(displayName, address, entryId); FAILED(hr))
        return hr;
    ComPtr<IMAPIProp> entry;
    if (const HRESULT hr = list->OpenEntry(entryId.size, entryId.id.get(), nullptr, 0, &type,
                                           reinterpret_cast<IUnknown**>(entry.Put()));
        FAILED(hr))
        return hr;
    std::string smtp;
    const HRESULT hr = FindSmtpProxyAddress(entry.Get(), smtp);
    if (SUCCEEDED(hr))
        out = std::move(smtp);
    return hr;
}

HRESULT CMapiSession::FindExchangeAddressBook(IAddrBook* book, MapiEntryId& out)
{
    if (!book)
        return E_POINTER;
    ComPtr<IMAPIContainer> root;
    ULONG type = 0;
    if (const HRESULT hr =
            book->OpenEntry(0, nullptr, nullptr, MAPI_DEFERRED_ERRORS, &type, reinterpret_cast<IUnknown**>(root.Put()));
        FAILED(hr))
        return hr;
    if (type != MAPI_ABCONT)
        return E_FAIL;
    ComPtr<IMAPITable> table;
    if (const HRESULT hr = root->GetHierarchyTable(CONVENIENT_DEPTH | MAPI_DEFERRED_ERRORS, table.Put()); FAILED(hr))
        return hr;
    SizedSPropTagArray<1> columns{1, {PR_ENTRYID}};
    const GlobalListRestriction restriction;
    LPSRowSet rawRows = nullptr;
    if (FAILED(HrQueryAllRows(table.Get(), columns.get(), &restriction.all, nullptr, 0, &rawRows)))
        return E_FAIL;
    const std::unique_ptr<SRowSet, RowsFree> rows(rawRows);
    if (rows->cRows != 1)
        return E_FAIL;
    const SRow& row = rows->aRow[0];
    if (row.cValues < 1 || row.lpProps[0].ulPropTag != PR_ENTRYID)
        return MAPI_E_NOT_FOUND;
    return CopyEntryId(row.lpProps[0].Value.bin, out);
}

HRESULT CMapiSession::ResolveEntryId(const std::string& displayName, const std::string& address, MapiEntryId& out)
{
    if (!m_pAddrBook)
        return E_POINTER;
    void* rawList = nullptr;
    // Sized for this build's layout: one entry is 24 bytes where pointers have 8.
    if (FAILED(MAPIAllocateBuffer(CbNewADRLIST(1), &rawList)))
        return E_OUTOFMEMORY;
    const std::unique_ptr<ADRLIST, AdrListFree> list(static_cast<ADRLIST*>(rawList));
    list->cEntries = 1;
    list->aEntries[0] = ADRENTRY{};

    SPropValue props[3];
    props[0].ulPropTag = PR_DISPLAY_NAME;
    props[0].Value.lpszA = const_cast<char*>(displayName.c_str());
    props[1].ulPropTag = PR_RECIPIENT_TYPE;
    props[1].Value.l = MAPI_TO;
    props[2].ulPropTag = PR_EMAIL_ADDRESS;
    props[2].Value.lpszA = const_cast<char*>(address.c_str());
    if (FAILED(ScDupPropset(3, props, MAPIAllocateBuffer, &list->aEntries[0].rgPropVals)))
        return E_FAIL;
    list->aEntries[0].cValues = 3;

    // No dialog: an unknown or ambiguous name is a failure.
    if (const HRESULT hr = m_pAddrBook->ResolveName(0, 0, nullptr, list.get()); FAILED(hr))
        return hr;
    if (list->cEntries != 1)
        return E_INVALIDARG;
    const ADRENTRY& entry = list->aEntries[0];
    const SBinary* found = nullptr;
    for (ULONG i = 0; i < entry.cValues; ++i) {
        if (entry.rgPropVals[i].ulPropTag == PR_ENTRYID)
            found = &entry.rgPropVals[i].Value.bin;
    }
    return found ? CopyEntryId(*found, out) : MAPI_E_NOT_FOUND;
}

HRESULT FindSmtpProxyAddress(IMAPIProp* entry, std::string& out)
{
    if (!entry)
        return E_POINTER;
    SizedSPropTagArray<1> tags{1, {PR_EMS_AB_PROXY_ADDRESSES}};
    ULONG count = 0;
    LPSPropValue rawProps = nullptr;
    if (const HRESULT hr = entry->GetProps(tags.get(), 0, &count, &rawProps); FAILED(hr))
        return hr;
    const MapiBuffer<SPropValue> props(rawProps);
    if (count < 1 || props.get()[0].ulPropTag != PR_EMS_AB_PROXY_ADDRESSES)
        return MAPI_E_NOT_FOUND;
    const SLPSTRArray& proxies = props.get()[0].Value.MVszA;
    const char* found = FindProxy(proxies, [](const char* p) { return std::strncmp(p, "SMTP:", 5) == 0; });
    if (!found)
        found = FindProxy(proxies, [](const char* p) { return strncasecmp(p, "smtp:", 5) == 0; });
    if (!found)
        return MAPI_E_NOT_FOUND;
    out = found;
    return S_OK;
}

void ResolveSMTPAddress(const std::string& address, std::string& out)
{
    out.clear();
    CMapiSession session;
    session.GetPrimarySmtpAddress(address, out);
}
