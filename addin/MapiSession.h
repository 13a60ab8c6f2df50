// Lookups in the user's messaging profile: the logged-on user's name and SMTP address, and the
// primary SMTP address of an Exchange recipient. Both find the name in the Exchange global
// address list and read the SMTP address from the entry's proxy addresses. Each lookup logs on
// itself and closes the session at its end, so nothing of the messaging library stays loaded
// between lookups.
#pragma once

#include <memory>
#include <string>

#include "qbwin/com_ptr.h"
#include "qbwin/mapi.h"

// Frees a MAPI buffer when it goes.
struct MapiBufferFree {
    void operator()(void* buffer) const { qbwin::MAPIFreeBuffer(buffer); }
};
template <typename T>
using MapiBuffer = std::unique_ptr<T, MapiBufferFree>;

// An entry id in MAPI memory with its size.
struct MapiEntryId {
    MapiBuffer<qbwin::ENTRYID> id;
    qbwin::ULONG size = 0;
};

class CMapiSession {
public:
    CMapiSession() = default;
    ~CMapiSession() { Close(); }
    CMapiSession(const CMapiSession&) = delete;
    CMapiSession& operator=(const CMapiSession&) = delete;

    // S_OK means the address is the user's SMTP address: taken as it is when its type is
    // "SMTP", looked up otherwise. The settings value MailboxName, when set, names the mailbox
    // whose address is looked up. On a failed lookup name and address stay as read.
    qbwin::HRESULT GetIdentity(std::string& name, std::string& address);
    // The primary SMTP address of the address-list entry the name resolves to; out is set
    // only on success.
    qbwin::HRESULT GetPrimarySmtpAddress(const std::string& name, std::string& out);
    // The entry id of the one entry whose name or address is displayName (an address book
    // entry answers to its name, its address or a proxy address).
    qbwin::HRESULT ResolveEntryId(const std::string& displayName, const std::string& address, MapiEntryId& out);
    static qbwin::HRESULT FindExchangeAddressBook(qbwin::IAddrBook* book, MapiEntryId& out);
    void Close();

private:
    qbwin::HRESULT Open();
    qbwin::HRESULT LookUpPrimarySmtp(const std::string& displayName, const std::string& address, std::string& out);

    qbwin::ComPtr<qbwin::IMAPISession> m_pSession;
    qbwin::ComPtr<qbwin::IAddrBook> m_pAddrBook;
};

// The SMTP address of the entry's proxy addresses: the primary ("SMTP:"), else the first in
// any letter case. MAPI_E_NOT_FOUND when there is none.
qbwin::HRESULT FindSmtpProxyAddress(qbwin::IMAPIProp* entry, std::string& out);

// The primary SMTP address of an Exchange address, or empty when it cannot be found.
void ResolveSMTPAddress(const std::string& address, std::string& out);
