// The messaging library over the profile's address book: logon and identity, name resolution,
// the global address list found through the hierarchy, proxy addresses, tables with
// restrictions, MAPI memory, and the errors of a missing or damaged book. Every test ends with
// no live object and no live buffer, including when allocations fail part-way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qbwin/com_ptr.h"
#include "qbwin/mapi.h"
#include "support/fresh_profile.h"

using namespace qbwin;

namespace {

// The add-in's restriction on the hierarchy: AND of the Exchange provider and container id 0.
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

// A lookup of a primary SMTP address the way the add-in makes it: resolve the name, find the
// one Exchange address list of container id 0 in the hierarchy, open the entry there and read
// its proxy addresses. Each step frees what it took, on every path.
class Lookup {
public:
    explicit Lookup(IMAPISession* session) : session_(session) {}

    HRESULT Open() { return session_->OpenAddressBook(0, nullptr, 0, book_.Put()); }

    HRESULT PrimarySmtp(const std::string& name, std::string& out)
    {
        ULONG listSize = 0;
        LPENTRYID listId = nullptr;
        if (const HRESULT hr = FindGlobalList(listSize, listId); FAILED(hr))
            return hr;
        ComPtr<IMAPIContainer> list;
        ULONG type = 0;
        HRESULT hr = book_->OpenEntry(listSize, listId, &IID_IMAPIContainer, MAPI_BEST_ACCESS | MAPI_DEFERRED_ERRORS,
                                      &type, reinterpret_cast<IUnknown**>(list.Put()));
        MAPIFreeBuffer(listId);
        if (FAILED(hr))
            return hr;
        ULONG entrySize = 0;
        LPENTRYID entryId = nullptr;
        if (hr = ResolveEntryId(name, entrySize, entryId); FAILED(hr))
            return hr;
        ComPtr<IMAPIProp> entry;
        hr = list->OpenEntry(entrySize, entryId, nullptr, 0, &type, reinterpret_cast<IUnknown**>(entry.Put()));
        MAPIFreeBuffer(entryId);
        if (FAILED(hr))
            return hr;
        return SmtpProxy(entry.Get(), out);
    }

    HRESULT FindGlobalList(ULONG& size, LPENTRYID& id)
    {
        ComPtr<IMAPIContainer> root;
        ULONG type = 0;
        if (const HRESULT hr = book_->OpenEntry(0, nullptr, nullptr, MAPI_DEFERRED_ERRORS, &type,
                                                reinterpret_cast<IUnknown**>(root.Put()));
            FAILED(hr))
            return hr;
        if (type != MAPI_ABCONT)
            return E_FAIL;
        ComPtr<IMAPITable> table;
        if (const HRESULT hr = root->GetHierarchyTable(CONVENIENT_DEPTH | MAPI_DEFERRED_ERRORS, table.Put());
            FAILED(hr))
            return hr;
        SizedSPropTagArray<1> columns{1, {PR_ENTRYID}};
        const GlobalListRestriction restriction;
        LPSRowSet rows = nullptr;
        if (FAILED(HrQueryAllRows(table.Get(), columns.get(), &restriction.all, nullptr, 0, &rows)))
            return E_FAIL;
        HRESULT hr = rows->cRows == 1 ? S_OK : E_FAIL;
        if (SUCCEEDED(hr) && rows->aRow[0].lpProps[0].ulPropTag != PR_ENTRYID)
            hr = MAPI_E_NOT_FOUND;
        if (SUCCEEDED(hr))
            hr = CopyId(rows->aRow[0].lpProps[0].Value.bin, size, id);
        FreeProws(rows);
        return hr;
    }

    HRESULT ResolveEntryId(const std::string& name, ULONG& size, LPENTRYID& id)
    {
        LPADRLIST list = nullptr;
        if (FAILED(MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<void**>(&list))))
            return E_OUTOFMEMORY;
        list->cEntries = 1;
        list->aEntries[0] = ADRENTRY{};
        SPropValue props[3];
        props[0].ulPropTag = PR_DISPLAY_NAME;
        props[0].Value.lpszA = const_cast<char*>(name.c_str());
        props[1].ulPropTag = PR_RECIPIENT_TYPE;
        props[1].Value.l = MAPI_TO;
        props[2].ulPropTag = PR_EMAIL_ADDRESS;
        props[2].Value.lpszA = const_cast<char*>(name.c_str());
        HRESULT hr = S_OK;
        if (FAILED(ScDupPropset(3, props, MAPIAllocateBuffer, &list->aEntries[0].rgPropVals)))
            hr = E_FAIL;
        else
            list->aEntries[0].cValues = 3;
        if (SUCCEEDED(hr))
            hr = book_->ResolveName(0, 0, nullptr, list);
        if (SUCCEEDED(hr) && list->cEntries != 1)
            hr = E_INVALIDARG;
        if (SUCCEEDED(hr)) {
            const SBinary* found = nullptr;
            for (ULONG i = 0; i < list->aEntries[0].cValues; ++i) {
                if (list->aEntries[0].rgPropVals[i].ulPropTag == PR_ENTRYID)
                    found = &list->aEntries[0].rgPropVals[i].Value.bin;
            }
            hr = found ? CopyId(*found, size, id) : MAPI_E_NOT_FOUND;
        }
        FreePadrlist(list);
        return hr;
    }

    static HRESULT SmtpProxy(IMAPIProp* entry, std::string& out)
    {
        SizedSPropTagArray<1> tags{1, {PR_EMS_AB_PROXY_ADDRESSES}};
        ULONG count = 0;
        LPSPropValue props = nullptr;
        if (const HRESULT hr = entry->GetProps(tags.get(), 0, &count, &props); FAILED(hr))
            return hr;
        HRESULT hr = MAPI_E_NOT_FOUND;
        if (props[0].ulPropTag == PR_EMS_AB_PROXY_ADDRESSES) {
            const SLPSTRArray& proxies = props[0].Value.MVszA;
            const char* found = nullptr;
            for (ULONG i = 0; !found && i < proxies.cValues; ++i) {
                if (std::strncmp(proxies.lppszA[i], "SMTP:", 5) == 0)
                    found = proxies.lppszA[i];
            }
            for (ULONG i = 0; !found && i < proxies.cValues; ++i) {
                if (std::strlen(proxies.lppszA[i]) >= 5 && strncasecmp(proxies.lppszA[i], "smtp:", 5) == 0)
                    found = proxies.lppszA[i];
            }
            if (found) {
                out = found + 5;
                hr = S_OK;
            }
        }
        MAPIFreeBuffer(props);
        return hr;
    }

    IAddrBook* Book() const { return book_.Get(); }

private:
    static HRESULT CopyId(const SBinary& from, ULONG& size, LPENTRYID& id)
    {
        if (FAILED(MAPIAllocateBuffer(from.cb, reinterpret_cast<void**>(&id))))
            return E_OUTOFMEMORY;
        std::memcpy(id, from.lpb, from.cb);
        size = from.cb;
        return S_OK;
    }

    IMAPISession* session_;
    ComPtr<IAddrBook> book_;
};

std::string Text(const SPropValue& v) { return v.Value.lpszA; }

class Mapi : public qbtest::ProfileTest {
protected:
    void SetUp() override
    {
        objects_ = mapi::LiveObjectCount();
        buffers_ = mapi::LiveBufferCount();
        UseBook(qbtest::ReadFile(qbtest::DataPath("mapi/addressbook.json")));
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    }
    void TearDown() override
    {
        mapi::FailAllocationsAfter(std::nullopt);
        MAPIUninitialize();
        EXPECT_EQ(mapi::LiveObjectCount(), objects_) << "a MAPI object was not released";
        EXPECT_EQ(mapi::LiveBufferCount(), buffers_) << "a MAPI buffer was not freed";
    }

    void UseBook(const std::string& json) { qbtest::WriteFile(profile_.path("addressbook.json"), json); }

    // Logs on and opens the address book; empty on failure (with the failure in the test).
    ComPtr<IMAPISession> LogOn()
    {
        ComPtr<IMAPISession> session;
        EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, MAPI_LOGON_UI, session.Put()), S_OK);
        return session;
    }

    HRESULT PrimarySmtp(const std::string& name, std::string& out)
    {
        const ComPtr<IMAPISession> session = LogOn();
        if (!session)
            return E_UNEXPECTED;
        HRESULT hr = S_OK;
        {
            Lookup lookup(session.Get());
            hr = lookup.Open();
            if (SUCCEEDED(hr))
                hr = lookup.PrimarySmtp(name, out);
        }
        EXPECT_EQ(session->Logoff(0, 0, 0), S_OK);
        return hr;
    }

    // Live objects and buffers when the test began; a leak fails only the test that leaked.
    std::size_t objects_ = 0;
    std::size_t buffers_ = 0;
};

TEST_F(Mapi, PrimarySmtpAddressFromTheProxyAddresses)
{
    const struct {
        const char* name;
        HRESULT hr;
        const char* address;
    } cases[] = {
        {"Ann Lee", S_OK, "ann.lee@quillbrook.test"},  // "SMTP:" wins over an earlier "smtp:"
        {"/o=Quillbrook/ou=Exchange/cn=Recipients/cn=bob.marsh", S_OK, "bob.marsh@quillbrook.test"},  // by address
        {"ANN@quillbrook.test", S_OK, "ann.lee@quillbrook.test"},   // by a proxy address, any case
        {"Lower Case", S_OK, "lower@quillbrook.test"},              // no primary: the first in any case
        {"Bare Prefix", S_OK, ""},                                  // "SMTP:" alone is an empty address
        {"Priya Raman", MAPI_E_NOT_FOUND, ""},                      // X.400, SIP and a short "smtp"
        {"Carol Ng", MAPI_E_NOT_FOUND, ""},                         // no proxy addresses at all
        {"Legal Team", S_OK, "legal@quillbrook.test"},              // a list is an entry of the list too
        {"Nobody Known", MAPI_E_NOT_FOUND, ""},                     // unknown to the book
        {"Sam Twin", MAPI_E_AMBIGUOUS_RECIP, ""},                   // two entries answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string address = "unchanged";
        EXPECT_EQ(PrimarySmtp(c.name, address), c.hr);
        EXPECT_EQ(address, SUCCEEDED(c.hr) ? c.address : "unchanged");
    }
}

TEST_F(Mapi, IdentityOfTheUserAndItsSmtpAddress)
{
    const ComPtr<IMAPISession> session = LogOn();
    ASSERT_TRUE(session);
    ULONG size = 0;
    LPENTRYID id = nullptr;
    ASSERT_EQ(session->QueryIdentity(&size, &id), S_OK);
    ComPtr<IMailUser> user;
    ULONG type = 0;
    ASSERT_EQ(session->OpenEntry(size, id, nullptr, 0, &type, reinterpret_cast<IUnknown**>(user.Put())), S_OK);
    MAPIFreeBuffer(id);
    EXPECT_EQ(type, MAPI_MAILUSER);

    SizedSPropTagArray<3> tags{3, {PR_DISPLAY_NAME, PR_EMAIL_ADDRESS, PR_ADDRTYPE}};
    ULONG count = 0;
    LPSPropValue props = nullptr;
    ASSERT_EQ(user->GetProps(tags.get(), 0, &count, &props), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(Text(props[0]), "Ann Lee");
    EXPECT_EQ(Text(props[1]), "/o=Quillbrook/ou=Exchange/cn=Recipients/cn=ann.lee");
    EXPECT_EQ(Text(props[2]), "EX");

    // Not "SMTP", so the address is looked up on the same session.
    std::string smtp;
    {
        Lookup lookup(session.Get());
        ASSERT_EQ(lookup.Open(), S_OK);
        EXPECT_EQ(lookup.PrimarySmtp(Text(props[1]), smtp), S_OK);
    }
    EXPECT_EQ(smtp, "ann.lee@quillbrook.test");
    MAPIFreeBuffer(props);
    user.Reset();
    EXPECT_EQ(session->Logoff(0, 0, 0), S_OK);
}

TEST_F(Mapi, IdentityMissingFromTheBook)
{
    for (const char* book : {R"({"Entries": []})", R"({"Identity": "Someone Else", "Entries": []})"}) {
        SCOPED_TRACE(book);
        UseBook(book);
        const ComPtr<IMAPISession> session = LogOn();
        ASSERT_TRUE(session);
        ULONG size = 7;
        LPENTRYID id = reinterpret_cast<LPENTRYID>(&size);
        EXPECT_EQ(session->QueryIdentity(&size, &id), MAPI_E_NOT_FOUND);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(id, nullptr);
    }
}

TEST_F(Mapi, GlobalListIsTheOneExchangeListOfContainerIdZero)
{
    const ComPtr<IMAPISession> session = LogOn();
    Lookup lookup(session.Get());
    ASSERT_EQ(lookup.Open(), S_OK);
    ComPtr<IMAPIContainer> root;
    ULONG type = 0;
    ASSERT_EQ(lookup.Book()->OpenEntry(0, nullptr, nullptr, MAPI_DEFERRED_ERRORS, &type,
                                       reinterpret_cast<IUnknown**>(root.Put())),
              S_OK);
    ASSERT_EQ(type, MAPI_ABCONT);

    // The restriction keeps one of the two Exchange lists; the provider alone keeps both.
    SizedSPropTagArray<2> columns{2, {PR_DISPLAY_NAME, PR_EMS_AB_CONTAINERID}};
    auto names = [&](const SRestriction* restriction) {
        ComPtr<IMAPITable> table;
        EXPECT_EQ(root->GetHierarchyTable(CONVENIENT_DEPTH | MAPI_DEFERRED_ERRORS, table.Put()), S_OK);
        LPSRowSet rows = nullptr;
        std::vector<std::string> out;
        EXPECT_EQ(HrQueryAllRows(table.Get(), columns.get(), restriction, nullptr, 0, &rows), S_OK);
        for (ULONG i = 0; rows && i < rows->cRows; ++i)
            out.push_back(Text(rows->aRow[i].lpProps[0]) + "/" + std::to_string(rows->aRow[i].lpProps[1].Value.l));
        FreeProws(rows);
        return out;
    };
    GlobalListRestriction gal;
    EXPECT_EQ(names(&gal.all), (std::vector<std::string>{"Global Address List/0"}));
    EXPECT_EQ(names(&gal.terms[0]), (std::vector<std::string>{"Global Address List/0", "All Users/1"}));
    SRestriction notGlobal;
    notGlobal.rt = RES_NOT;
    notGlobal.res.resNot = {0, &gal.terms[1]};
    EXPECT_EQ(names(&notGlobal), (std::vector<std::string>{"All Users/1"}));

    // The id the walk finds opens the list with every entry of the book.
    ULONG size = 0;
    LPENTRYID id = nullptr;
    ASSERT_EQ(lookup.FindGlobalList(size, id), S_OK);
    ComPtr<IMAPIContainer> list;
    ASSERT_EQ(lookup.Book()->OpenEntry(size, id, &IID_IMAPIContainer, MAPI_BEST_ACCESS | MAPI_DEFERRED_ERRORS,
                                       &type, reinterpret_cast<IUnknown**>(list.Put())),
              S_OK);
    MAPIFreeBuffer(id);
    ComPtr<IMAPITable> contents;
    ASSERT_EQ(list->GetContentsTable(0, contents.Put()), S_OK);
    ULONG rows = 0;
    EXPECT_EQ(contents->GetRowCount(0, &rows), S_OK);
    EXPECT_EQ(rows, 9u);
}

TEST_F(Mapi, ContentsTableWithARestriction)
{
    const ComPtr<IMAPISession> session = LogOn();
    Lookup lookup(session.Get());
    ASSERT_EQ(lookup.Open(), S_OK);
    ULONG size = 0;
    LPENTRYID id = nullptr;
    ASSERT_EQ(lookup.FindGlobalList(size, id), S_OK);
    ComPtr<IMAPIContainer> list;
    ULONG type = 0;
    ASSERT_EQ(lookup.Book()->OpenEntry(size, id, nullptr, 0, &type, reinterpret_cast<IUnknown**>(list.Put())),
              S_OK);
    MAPIFreeBuffer(id);
    ComPtr<IMAPITable> table;
    ASSERT_EQ(list->GetContentsTable(MAPI_DEFERRED_ERRORS, table.Put()), S_OK);

    // Mail users of type "EX" whose display name is not "Ann Lee": an AND of EQ, NE and NOT.
    SPropValue ex{PR_ADDRTYPE, 0, {}};
    ex.Value.lpszA = const_cast<char*>("EX");
    SPropValue ann{PR_DISPLAY_NAME, 0, {}};
    ann.Value.lpszA = const_cast<char*>("Ann Lee");
    SPropValue list1{PR_DISPLAY_TYPE, 0, {}};
    list1.Value.l = DT_DISTLIST;
    SRestriction terms[3];
    terms[0].rt = RES_PROPERTY;
    terms[0].res.resProperty = {RELOP_EQ, PR_ADDRTYPE, &ex};
    terms[1].rt = RES_PROPERTY;
    terms[1].res.resProperty = {RELOP_NE, PR_DISPLAY_NAME, &ann};
    SRestriction isList;
    isList.rt = RES_PROPERTY;
    isList.res.resProperty = {RELOP_EQ, PR_DISPLAY_TYPE, &list1};
    terms[2].rt = RES_NOT;
    terms[2].res.resNot = {0, &isList};
    SRestriction all;
    all.rt = RES_AND;
    all.res.resAnd = {3, terms};
    EXPECT_EQ(table->Restrict(&all, 0), S_OK);

    // Read in pieces of two: a piece without advancing, then the rest.
    SizedSPropTagArray<2> columns{2, {PR_DISPLAY_NAME, PR_EMS_AB_PROXY_ADDRESSES}};
    ASSERT_EQ(table->SetColumns(columns.get(), 0), S_OK);
    LPSRowSet rows = nullptr;
    ASSERT_EQ(table->QueryRows(2, TBL_NOADVANCE, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 2u);
    EXPECT_EQ(Text(rows->aRow[0].lpProps[0]), "Bob Marsh");
    FreeProws(rows);
    std::vector<std::string> names;
    do {
        ASSERT_EQ(table->QueryRows(2, 0, &rows), S_OK);
        for (ULONG i = 0; i < rows->cRows; ++i) {
            names.push_back(Text(rows->aRow[i].lpProps[0]));
            EXPECT_EQ(rows->aRow[i].lpProps[1].ulPropTag, PR_EMS_AB_PROXY_ADDRESSES);
        }
        const ULONG got = rows->cRows;
        FreeProws(rows);
        if (got == 0)
            break;
    } while (true);
    EXPECT_EQ(names, (std::vector<std::string>{"Bob Marsh", "Lower Case", "Priya Raman", "Bare Prefix", "Sam Twin",
                                               "Sam Twin"}));

    // No restriction: every row, and a column a row lacks comes as an error value.
    ASSERT_EQ(table->Restrict(nullptr, 0), S_OK);
    ASSERT_EQ(HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 9u);
    EXPECT_EQ(Text(rows->aRow[5].lpProps[0]), "Carol Ng");
    EXPECT_EQ(rows->aRow[5].lpProps[1].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_EMS_AB_PROXY_ADDRESSES)));
    EXPECT_EQ(rows->aRow[5].lpProps[1].Value.err, MAPI_E_NOT_FOUND);
    FreeProws(rows);
    EXPECT_EQ(HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 8, &rows), MAPI_E_TABLE_TOO_BIG);
    EXPECT_EQ(rows, nullptr);

    SRestriction exists;
    exists.rt = RES_EXIST;
    exists.res.resExist = {0, PR_EMS_AB_PROXY_ADDRESSES, 0};
    ULONG count = 0;
    ASSERT_EQ(table->Restrict(&exists, 0), S_OK);
    EXPECT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 8u);

    // What is not kept here is refused, not ignored; the table keeps its last restriction.
    SRestriction content;
    content.rt = 3;  // RES_CONTENT
    EXPECT_EQ(table->Restrict(&content, 0), MAPI_E_TOO_COMPLEX);
    SRestriction greater = isList;
    greater.res.resProperty.relop = 2;  // RELOP_GT
    EXPECT_EQ(table->Restrict(&greater, 0), MAPI_E_TOO_COMPLEX);
    EXPECT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 8u);
}

std::vector<BYTE> ResolvedId(Lookup& lookup, const char* name)
{
    ULONG size = 0;
    LPENTRYID id = nullptr;
    EXPECT_EQ(lookup.ResolveEntryId(name, size, id), S_OK);
    std::vector<BYTE> out(reinterpret_cast<BYTE*>(id), reinterpret_cast<BYTE*>(id) + size);
    MAPIFreeBuffer(id);
    return out;
}

template <typename Opener>
HRESULT OpenById(Opener* opener, const std::vector<BYTE>& id, ULONG flags, ULONG& type, const IID* iid = nullptr)
{
    ComPtr<IUnknown> object;
    type = 0;
    const HRESULT hr = opener->OpenEntry(static_cast<ULONG>(id.size()), reinterpret_cast<const ENTRYID*>(id.data()),
                                         iid, flags, &type, object.Put());
    EXPECT_EQ(SUCCEEDED(hr), object.Get() != nullptr);
    return hr;
}

std::string Hex(const std::vector<BYTE>& bytes)
{
    std::string out;
    for (const BYTE b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

TEST_F(Mapi, OpenEntryAnswersForEachKindOfId)
{
    const ComPtr<IMAPISession> session = LogOn();
    Lookup lookup(session.Get());
    ASSERT_EQ(lookup.Open(), S_OK);
    IAddrBook* book = lookup.Book();
    ULONG size = 0;
    LPENTRYID listId = nullptr;
    ASSERT_EQ(lookup.FindGlobalList(size, listId), S_OK);
    std::vector<BYTE> globalId(reinterpret_cast<BYTE*>(listId), reinterpret_cast<BYTE*>(listId) + size);
    MAPIFreeBuffer(listId);
    ComPtr<IMAPIContainer> allUsers;
    {
        // The other Exchange list of the hierarchy.
        ComPtr<IMAPIContainer> root;
        ULONG type = 0;
        ASSERT_EQ(book->OpenEntry(0, nullptr, nullptr, 0, &type, reinterpret_cast<IUnknown**>(root.Put())), S_OK);
        ComPtr<IMAPITable> table;
        ASSERT_EQ(root->GetHierarchyTable(0, table.Put()), S_OK);
        LPSRowSet rows = nullptr;
        SizedSPropTagArray<1> columns{1, {PR_ENTRYID}};
        ASSERT_EQ(HrQueryAllRows(table.Get(), columns.get(), nullptr, nullptr, 0, &rows), S_OK);
        ASSERT_EQ(rows->cRows, 2u);
        const SBinary& id = rows->aRow[1].lpProps[0].Value.bin;
        EXPECT_EQ(root->OpenEntry(id.cb, reinterpret_cast<ENTRYID*>(id.lpb), &IID_IMAPIContainer, 0, &type,
                                  reinterpret_cast<IUnknown**>(allUsers.Put())),
                  S_OK);
        FreeProws(rows);
    }
    ASSERT_TRUE(allUsers);

    // The ids are those the client's own address entries give as text.
    const std::vector<BYTE> bob = ResolvedId(lookup, "Bob Marsh");
    const std::string bobAddress = "/o=Quillbrook/ou=Exchange/cn=Recipients/cn=bob.marsh";
    EXPECT_EQ(Hex(bob), "00000000DCA740C8C042101AB4B908002B2FE18201000000" +
                            Hex(std::vector<BYTE>(bobAddress.begin(), bobAddress.end())));
    const std::vector<BYTE> carol = ResolvedId(lookup, "Carol Ng");
    EXPECT_EQ(Hex(carol).substr(8, 32), "812B1FA4BEA310199D6E00DD010F5402");  // the one-off provider
    const std::vector<BYTE> legal = ResolvedId(lookup, "Legal Team");
    std::vector<BYTE> stranger = bob;
    stranger.back() ^= 0x20;
    const std::vector<BYTE> foreign(30, 0x42);

    ComPtr<IMAPIContainer> global;
    ULONG type = 0;
    ASSERT_EQ(book->OpenEntry(static_cast<ULONG>(globalId.size()), reinterpret_cast<ENTRYID*>(globalId.data()),
                              &IID_IMAPIContainer, 0, &type, reinterpret_cast<IUnknown**>(global.Put())),
              S_OK);

    const struct {
        const char* what;
        IMAPIContainer* where;  // null: the address book
        const std::vector<BYTE>& id;
        ULONG flags;
        const IID* iid;
        HRESULT hr;
        ULONG type;
    } cases[] = {
        {"user on the global list", global.Get(), bob, 0, &IID_IMailUser, S_OK, MAPI_MAILUSER},
        {"user on All Users", allUsers.Get(), bob, 0, nullptr, S_OK, MAPI_MAILUSER},
        {"SMTP entry on the global list", global.Get(), carol, 0, nullptr, S_OK, MAPI_MAILUSER},
        {"SMTP entry on All Users", allUsers.Get(), carol, 0, nullptr, MAPI_E_NOT_FOUND, 0},
        {"list on the book", nullptr, legal, 0, &IID_IMAPIProp, S_OK, MAPI_DISTLIST},
        {"list as a mail user", nullptr, legal, 0, &IID_IMailUser, MAPI_E_INTERFACE_NOT_SUPPORTED, 0},
        {"container on the book", nullptr, globalId, 0, &IID_IABContainer, S_OK, MAPI_ABCONT},
        {"container inside a list", global.Get(), globalId, 0, nullptr, MAPI_E_NOT_FOUND, 0},
        {"an address no entry has", global.Get(), stranger, 0, nullptr, MAPI_E_NOT_FOUND, 0},
        {"another provider's id", nullptr, foreign, 0, nullptr, MAPI_E_UNKNOWN_ENTRYID, 0},
        {"for writing", global.Get(), bob, MAPI_MODIFY, nullptr, MAPI_E_NO_ACCESS, 0},
        {"best access", global.Get(), bob, MAPI_MODIFY | MAPI_BEST_ACCESS, nullptr, S_OK, MAPI_MAILUSER},
        {"unknown flag", global.Get(), bob, 0x100, nullptr, MAPI_E_UNKNOWN_FLAGS, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HRESULT hr = c.where ? OpenById(c.where, c.id, c.flags, type, c.iid)
                                   : OpenById(book, c.id, c.flags, type, c.iid);
        EXPECT_EQ(hr, c.hr);
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(type, c.type);
        }
    }
    EXPECT_EQ(OpenById(session.Get(), bob, 0, type), S_OK);
}

TEST_F(Mapi, ResolveNameReplacesOnlyWhatItResolves)
{
    const ComPtr<IMAPISession> session = LogOn();
    Lookup lookup(session.Get());
    ASSERT_EQ(lookup.Open(), S_OK);
    LPADRLIST list = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(CbNewADRLIST(3), reinterpret_cast<void**>(&list)), S_OK);
    list->cEntries = 3;
    auto give = [&](ULONG entry, std::vector<SPropValue> props) {
        list->aEntries[entry] = ADRENTRY{};
        ASSERT_EQ(ScDupPropset(static_cast<int>(props.size()), props.data(), MAPIAllocateBuffer,
                               &list->aEntries[entry].rgPropVals),
                  S_OK);
        list->aEntries[entry].cValues = static_cast<ULONG>(props.size());
    };
    SPropValue name{PR_DISPLAY_NAME, 0, {}};
    SPropValue kind{PR_RECIPIENT_TYPE, 0, {}};
    kind.Value.l = MAPI_CC;
    SPropValue id{PR_ENTRYID, 0, {}};
    BYTE someId[] = {1, 2, 3};
    id.Value.bin = {3, someId};
    name.Value.lpszA = const_cast<char*>("Already Resolved");
    give(0, {name, id});
    name.Value.lpszA = const_cast<char*>("bob marsh");
    give(1, {name, kind});
    name.Value.lpszA = const_cast<char*>("Nobody Known");
    give(2, {name});

    EXPECT_EQ(lookup.Book()->ResolveName(0, MAPI_UNICODE, nullptr, list), MAPI_E_BAD_CHARWIDTH);
    EXPECT_EQ(lookup.Book()->ResolveName(0, 0, nullptr, list), MAPI_E_NOT_FOUND);
    ASSERT_EQ(list->cEntries, 3u);
    EXPECT_EQ(list->aEntries[0].cValues, 2u);
    EXPECT_EQ(list->aEntries[2].cValues, 1u);

    std::map<ULONG, const SPropValue*> bob;
    for (ULONG i = 0; i < list->aEntries[1].cValues; ++i)
        bob[list->aEntries[1].rgPropVals[i].ulPropTag] = &list->aEntries[1].rgPropVals[i];
    ASSERT_TRUE(bob.count(PR_ENTRYID));
    EXPECT_EQ(Text(*bob[PR_DISPLAY_NAME]), "Bob Marsh");
    EXPECT_EQ(Text(*bob[PR_ADDRTYPE]), "EX");
    EXPECT_EQ(Text(*bob[PR_EMAIL_ADDRESS]), "/o=Quillbrook/ou=Exchange/cn=Recipients/cn=bob.marsh");
    EXPECT_EQ(bob[PR_RECIPIENT_TYPE]->Value.l, MAPI_CC);  // the caller's own property stays
    FreePadrlist(list);
}

TEST_F(Mapi, MissingOrDamagedBookFailsTheLogon)
{
    const struct {
        const char* what;
        const char* book;  // null: no file
        HRESULT hr;
    } cases[] = {
        {"no file", nullptr, MAPI_E_LOGON_FAILED},
        {"not JSON", "{\"Entries\": [", MAPI_E_CORRUPT_DATA},
        {"not an object", "[]", MAPI_E_CORRUPT_DATA},
        {"entries not a list", R"({"Entries": 3})", MAPI_E_CORRUPT_DATA},
        {"entry without a name", R"({"Entries": [{"Address": "x@y.test"}]})", MAPI_E_CORRUPT_DATA},
        {"proxies not strings", R"({"Entries": [{"Name": "A", "Proxies": [1]}]})", MAPI_E_CORRUPT_DATA},
        {"identity not text", R"({"Identity": 1, "Entries": []})", MAPI_E_CORRUPT_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(profile_.path("addressbook.json").c_str());
        if (c.book)
            UseBook(c.book);
        int sentinel = 0;
        IMAPISession* session = reinterpret_cast<IMAPISession*>(&sentinel);
        EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, MAPI_LOGON_UI, &session), c.hr);
        EXPECT_EQ(session, nullptr);
    }
}

TEST_F(Mapi, LogonNeedsInitialisationAndLogoffEndsTheSession)
{
    MAPIUninitialize();
    ComPtr<IMAPISession> session;
    EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, session.Put()), MAPI_E_NOT_INITIALIZED);
    // Counted: two initialisations need two ends.
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    MAPIUninitialize();
    ASSERT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, session.Put()), S_OK);

    ComPtr<IAddrBook> book;
    ASSERT_EQ(session->OpenAddressBook(0, nullptr, 0, book.Put()), S_OK);
    ASSERT_EQ(session->Logoff(0, 0, 0), S_OK);
    ULONG size = 0;
    LPENTRYID id = nullptr;
    EXPECT_EQ(session->QueryIdentity(&size, &id), MAPI_E_END_OF_SESSION);
    ComPtr<IAddrBook> late;
    EXPECT_EQ(session->OpenAddressBook(0, nullptr, 0, late.Put()), MAPI_E_END_OF_SESSION);
    EXPECT_EQ(session->Logoff(0, 0, 0), MAPI_E_END_OF_SESSION);
    // What was opened before keeps its snapshot of the book.
    ComPtr<IUnknown> root;
    ULONG type = 0;
    EXPECT_EQ(book->OpenEntry(0, nullptr, nullptr, 0, &type, root.Put()), S_OK);
}

TEST_F(Mapi, BuffersFreeTheirLinkedBlocksAndRefuseStrayFrees)
{
    void* first = nullptr;
    void* linked = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(16, &first), S_OK);
    ASSERT_EQ(MAPIAllocateMore(32, first, &linked), S_OK);
    EXPECT_EQ(mapi::LiveBufferCount(), buffers_ + 1);
    void* out = &first;
    EXPECT_EQ(MAPIAllocateMore(8, linked, &out), MAPI_E_INVALID_PARAMETER);  // only onto a first block
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(MAPIFreeBuffer(linked), static_cast<ULONG>(MAPI_E_INVALID_PARAMETER));
    EXPECT_EQ(MAPIFreeBuffer(first), static_cast<ULONG>(S_OK));
    EXPECT_EQ(MAPIFreeBuffer(first), static_cast<ULONG>(MAPI_E_INVALID_PARAMETER));
    EXPECT_EQ(MAPIFreeBuffer(nullptr), static_cast<ULONG>(S_OK));

    mapi::FailAllocationsAfter(1);
    EXPECT_EQ(MAPIAllocateBuffer(16, &first), S_OK);
    EXPECT_EQ(MAPIAllocateMore(16, first, &linked), MAPI_E_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(linked, nullptr);
    MAPIFreeBuffer(first);
}

TEST_F(Mapi, DuplicatedPropertiesOwnTheirValues)
{
    std::string name = "Ann Lee";
    BYTE bytes[] = {9, 8, 7};
    char first[] = "SMTP:a@b.test";
    char second[] = "X400:c=US;";
    LPSTR proxies[] = {first, second};
    SPropValue props[4];
    props[0].ulPropTag = PR_DISPLAY_NAME;
    props[0].Value.lpszA = name.data();
    props[1].ulPropTag = PR_ENTRYID;
    props[1].Value.bin = {3, bytes};
    props[2].ulPropTag = PR_EMS_AB_PROXY_ADDRESSES;
    props[2].Value.MVszA = {2, proxies};
    props[3].ulPropTag = PR_RECIPIENT_TYPE;
    props[3].Value.l = MAPI_TO;
    LPSPropValue copy = nullptr;
    ASSERT_EQ(ScDupPropset(4, props, MAPIAllocateBuffer, &copy), S_OK);
    name[0] = 'X';
    bytes[0] = 0;
    first[0] = 's';
    EXPECT_EQ(mapi::LiveBufferCount(), buffers_ + 1);  // one block
    EXPECT_STREQ(copy[0].Value.lpszA, "Ann Lee");
    EXPECT_EQ(copy[1].Value.bin.lpb[0], 9);
    EXPECT_STREQ(copy[2].Value.MVszA.lppszA[0], "SMTP:a@b.test");
    EXPECT_STREQ(copy[2].Value.MVszA.lppszA[1], "X400:c=US;");
    EXPECT_EQ(copy[3].Value.l, MAPI_TO);
    MAPIFreeBuffer(copy);

    SPropValue wide{PROP_TAG(0x001F, 0x3001), 0, {}};  // PT_UNICODE is not handed over here
    EXPECT_EQ(ScDupPropset(1, &wide, MAPIAllocateBuffer, &copy), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(copy, nullptr);
}

// Each allocation of the lookup in turn fails: the lookup fails with a real error, never with
// a wrong address, and nothing is left behind.
TEST_F(Mapi, EveryAllocationFailureIsReportedAndLeavesNothing)
{
    for (std::size_t successes = 0;; ++successes) {
        SCOPED_TRACE(successes);
        mapi::FailAllocationsAfter(successes);
        std::string address;
        const HRESULT hr = PrimarySmtp("Ann Lee", address);
        mapi::FailAllocationsAfter(std::nullopt);
        EXPECT_EQ(mapi::LiveObjectCount(), objects_);
        EXPECT_EQ(mapi::LiveBufferCount(), buffers_);
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(address, "ann.lee@quillbrook.test");
            EXPECT_GT(successes, 5u);
            break;
        }
        EXPECT_TRUE(hr == MAPI_E_NOT_ENOUGH_MEMORY || hr == E_FAIL) << std::hex << hr;
        EXPECT_EQ(address, "");
        ASSERT_LT(successes, 100u);
    }
}

}  // namespace
