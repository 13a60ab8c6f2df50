// The messaging library: initialisation and logon, MAPI memory, and a read-only address book
// with name resolution, containers, tables and entries, over the profile's address book
// (<profile>/addressbook.json, the file the mail client's own address entries read; its format
// is described with the host's AddressBook).
//
// Model. MAPIInitialize counts; while the count is above zero MAPILogonEx opens the one
// profile there is (its name and password are not checked) and reads the address book once:
// a session and everything opened through it see that snapshot. The book's root container has
// two address lists of the Exchange provider: the global address list (container id 0, every
// entry of the book) and "All Users" (container id 1, the mail users of address type "EX").
// An entry's id is the provider's layout the client's address entries give as text: four flag
// bytes, the provider's 16 bytes (Exchange for "EX" entries, one-off for the rest), the
// version 1 and the entry's address.
//
// Memory. Whatever these calls hand out is MAPI memory: MAPIAllocateBuffer makes a block,
// MAPIAllocateMore links further blocks to it, and MAPIFreeBuffer of the first frees them
// all. A property array comes as one such block; a row set and an address list are one block
// for the list and one per row or entry (FreeProws, FreePadrlist free both), as on the
// platform. Freeing anything that is not a live first block is refused, not undefined.
//
// Interfaces hold only the methods in use, in the platform's order; 8-bit strings only
// (MAPI_UNICODE gives MAPI_E_BAD_CHARWIDTH). UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "qbwin/com.h"

namespace qbwin {

using ULONG_PTR = std::uintptr_t;
using LPSTR = char*;

// Result codes.
inline constexpr HRESULT MAPI_E_CALL_FAILED = E_FAIL;
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
inline constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = E_NOINTERFACE;
inline constexpr HRESULT MAPI_E_NO_ACCESS = E_ACCESSDENIED;
inline constexpr HRESULT MAPI_E_NO_SUPPORT = static_cast<HRESULT>(0x80040102u);
inline constexpr HRESULT MAPI_E_BAD_CHARWIDTH = static_cast<HRESULT>(0x80040103u);
inline constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = static_cast<HRESULT>(0x80040106u);
inline constexpr HRESULT MAPI_E_INVALID_ENTRYID = static_cast<HRESULT>(0x80040107u);
inline constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010Fu);
inline constexpr HRESULT MAPI_E_LOGON_FAILED = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT MAPI_E_TOO_COMPLEX = static_cast<HRESULT>(0x80040117u);
inline constexpr HRESULT MAPI_E_CORRUPT_DATA = static_cast<HRESULT>(0x8004011Bu);
inline constexpr HRESULT MAPI_E_END_OF_SESSION = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT MAPI_E_UNKNOWN_ENTRYID = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT MAPI_E_TABLE_TOO_BIG = static_cast<HRESULT>(0x80040403u);
inline constexpr HRESULT MAPI_E_INVALID_BOOKMARK = static_cast<HRESULT>(0x80040405u);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = static_cast<HRESULT>(0x80040605u);
inline constexpr HRESULT MAPI_E_AMBIGUOUS_RECIP = static_cast<HRESULT>(0x80040700u);
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = static_cast<HRESULT>(0x00040380u);

// Flags.
inline constexpr ULONG MAPI_LOGON_UI = 0x1;
inline constexpr ULONG MAPI_NEW_SESSION = 0x2;
inline constexpr ULONG MAPI_EXTENDED = 0x20;
inline constexpr ULONG MAPI_USE_DEFAULT = 0x40;
inline constexpr ULONG MAPI_NO_MAIL = 0x8000;
inline constexpr ULONG MAPI_MODIFY = 0x1;
inline constexpr ULONG MAPI_DIALOG = 0x8;
inline constexpr ULONG MAPI_DEFERRED_ERRORS = 0x8;
inline constexpr ULONG MAPI_BEST_ACCESS = 0x10;
inline constexpr ULONG MAPI_UNICODE = 0x80000000u;
inline constexpr ULONG CONVENIENT_DEPTH = 0x1;
inline constexpr ULONG TBL_NOADVANCE = 0x1;

// Object types (what OpenEntry reports).
inline constexpr ULONG MAPI_ADDRBOOK = 2;
inline constexpr ULONG MAPI_ABCONT = 4;
inline constexpr ULONG MAPI_MAILUSER = 6;
inline constexpr ULONG MAPI_DISTLIST = 8;
inline constexpr ULONG MAPI_SESSION = 11;

// Display types (PR_DISPLAY_TYPE).
inline constexpr LONG DT_MAILUSER = 0;
inline constexpr LONG DT_DISTLIST = 1;
inline constexpr LONG DT_GLOBAL = 0x00020000;
inline constexpr LONG DT_NOT_SPECIFIC = 0x00050000;

// Container flags (PR_CONTAINER_FLAGS).
inline constexpr LONG AB_RECIPIENTS = 0x1;
inline constexpr LONG AB_UNMODIFIABLE = 0x8;

// Recipient types (PR_RECIPIENT_TYPE).
inline constexpr LONG MAPI_TO = 1;
inline constexpr LONG MAPI_CC = 2;
inline constexpr LONG MAPI_BCC = 3;

// Property types and tags: a tag is the property's id in the high word, its type in the low.
inline constexpr ULONG PT_UNSPECIFIED = 0x0000;
inline constexpr ULONG PT_NULL = 0x0001;
inline constexpr ULONG PT_LONG = 0x0003;
inline constexpr ULONG PT_ERROR = 0x000A;
inline constexpr ULONG PT_BOOLEAN = 0x000B;
inline constexpr ULONG PT_STRING8 = 0x001E;
inline constexpr ULONG PT_BINARY = 0x0102;
inline constexpr ULONG MV_FLAG = 0x1000;
inline constexpr ULONG PT_MV_STRING8 = MV_FLAG | PT_STRING8;

constexpr ULONG PROP_TYPE(ULONG tag) { return tag & 0xFFFFu; }
constexpr ULONG PROP_ID(ULONG tag) { return tag >> 16; }
constexpr ULONG PROP_TAG(ULONG type, ULONG id) { return (id << 16) | type; }
constexpr ULONG CHANGE_PROP_TYPE(ULONG tag, ULONG type) { return (tag & 0xFFFF0000u) | type; }

inline constexpr ULONG PR_ENTRYID = 0x0FFF0102;
inline constexpr ULONG PR_OBJECT_TYPE = 0x0FFE0003;
inline constexpr ULONG PR_RECIPIENT_TYPE = 0x0C150003;
inline constexpr ULONG PR_DISPLAY_NAME = 0x3001001E;
inline constexpr ULONG PR_ADDRTYPE = 0x3002001E;
inline constexpr ULONG PR_EMAIL_ADDRESS = 0x3003001E;
inline constexpr ULONG PR_DEPTH = 0x30050003;
inline constexpr ULONG PR_CONTAINER_FLAGS = 0x36000003;
inline constexpr ULONG PR_AB_PROVIDER_ID = 0x36150102;
inline constexpr ULONG PR_DISPLAY_TYPE = 0x39000003;
inline constexpr ULONG PR_EMS_AB_PROXY_ADDRESSES = 0x800F101E;
inline constexpr ULONG PR_EMS_AB_CONTAINERID = 0xFFFD0003;

// The Exchange address-book provider's identifier, at byte 4 of its entry ids.
struct MAPIUID {
    BYTE ab[16];
};
extern const MAPIUID MUIDEMSAB;

// An entry id: four flag bytes, then the provider's own bytes (a variable-length block).
struct ENTRYID {
    BYTE abFlags[4];
    BYTE ab[1];
};
using LPENTRYID = ENTRYID*;

struct SBinary {
    ULONG cb = 0;
    BYTE* lpb = nullptr;
};

struct SLPSTRArray {
    ULONG cValues = 0;
    LPSTR* lppszA = nullptr;
};

union PropValue {
    SHORT i;
    LONG l;
    ULONG ul;
    unsigned short b;
    LPSTR lpszA;
    SBinary bin;
    SLPSTRArray MVszA;
    SCODE err;
    LONG x;
};

// A property that could not be given comes back as PROP_TAG(PT_ERROR, id) with its error.
struct SPropValue {
    ULONG ulPropTag = 0;
    ULONG dwAlignPad = 0;
    PropValue Value{};
};
using LPSPropValue = SPropValue*;

struct SPropTagArray {
    ULONG cValues;
    ULONG aulPropTag[1];
};
using LPSPropTagArray = SPropTagArray*;

// A tag array of fixed size, for the calls that take an SPropTagArray*.
template <std::size_t N>
struct SizedSPropTagArray {
    ULONG cValues = N;
    ULONG aulPropTag[N];
    SPropTagArray* get() { return reinterpret_cast<SPropTagArray*>(this); }
};

struct SRow {
    ULONG ulAdrEntryPad = 0;
    ULONG cValues = 0;
    LPSPropValue lpProps = nullptr;
};

struct SRowSet {
    ULONG cRows;
    SRow aRow[1];
};
using LPSRowSet = SRowSet*;

struct ADRENTRY {
    ULONG ulReserved1 = 0;
    ULONG cValues = 0;
    LPSPropValue rgPropVals = nullptr;
};

struct ADRLIST {
    ULONG cEntries;
    ADRENTRY aEntries[1];
};
using LPADRLIST = ADRLIST*;

// The bytes of a row set or address list of count rows or entries.
constexpr ULONG CbNewSRowSet(ULONG count) { return offsetof(SRowSet, aRow) + count * sizeof(SRow); }
constexpr ULONG CbNewADRLIST(ULONG count) { return offsetof(ADRLIST, aEntries) + count * sizeof(ADRENTRY); }
constexpr ULONG CbNewSPropTagArray(ULONG count) { return offsetof(SPropTagArray, aulPropTag) + count * sizeof(ULONG); }

// Restrictions: AND, OR, NOT, a property compared with a value (RELOP_EQ or RELOP_NE), and
// the existence of a property. Any other kind or relation gives MAPI_E_TOO_COMPLEX.
inline constexpr ULONG RES_AND = 0;
inline constexpr ULONG RES_OR = 1;
inline constexpr ULONG RES_NOT = 2;
inline constexpr ULONG RES_PROPERTY = 4;
inline constexpr ULONG RES_EXIST = 8;
inline constexpr ULONG RELOP_EQ = 4;
inline constexpr ULONG RELOP_NE = 5;

struct SRestriction;
using LPSRestriction = SRestriction*;

struct SAndRestriction {
    ULONG cRes;
    LPSRestriction lpRes;
};
using SOrRestriction = SAndRestriction;
struct SNotRestriction {
    ULONG ulReserved;
    LPSRestriction lpRes;
};
struct SPropertyRestriction {
    ULONG relop;
    ULONG ulPropTag;
    LPSPropValue lpProp;
};
struct SExistRestriction {
    ULONG ulReserved1;
    ULONG ulPropTag;
    ULONG ulReserved2;
};

struct SRestriction {
    ULONG rt = 0;
    union {
        SAndRestriction resAnd;
        SOrRestriction resOr;
        SNotRestriction resNot;
        SPropertyRestriction resProperty;
        SExistRestriction resExist;
    } res{};
};

struct SSortOrderSet;  // tables are not sorted here: a sort order gives MAPI_E_NO_SUPPORT

using BOOKMARK = ULONG;
inline constexpr BOOKMARK BOOKMARK_BEGINNING = 0;
inline constexpr BOOKMARK BOOKMARK_CURRENT = 1;
inline constexpr BOOKMARK BOOKMARK_END = 2;

extern const IID IID_IMAPISession;
extern const IID IID_IMAPITable;
extern const IID IID_IMAPIProp;
extern const IID IID_IAddrBook;
extern const IID IID_IMailUser;
extern const IID IID_IMAPIContainer;
extern const IID IID_IABContainer;

// A table's rows: SetColumns chooses the properties of each row (a property a row lacks
// comes as an error value), Restrict keeps the rows that match and goes back to the first,
// QueryRows reads forward from the cursor.
class IMAPITable : public IUnknown {
public:
    virtual HRESULT SetColumns(const SPropTagArray* columns, ULONG flags) = 0;
    virtual HRESULT GetRowCount(ULONG flags, ULONG* count) = 0;
    virtual HRESULT SeekRow(BOOKMARK origin, LONG rows, LONG* sought) = 0;
    virtual HRESULT Restrict(const SRestriction* restriction, ULONG flags) = 0;
    virtual HRESULT QueryRows(LONG count, ULONG flags, LPSRowSet* rows) = 0;

protected:
    ~IMAPITable() = default;
};

class IMAPIProp : public IUnknown {
public:
    // Null tags ask for every property. MAPI_W_ERRORS_RETURNED when some came back as errors.
    virtual HRESULT GetProps(const SPropTagArray* tags, ULONG flags, ULONG* count, LPSPropValue* props) = 0;

protected:
    ~IMAPIProp() = default;
};

class IMailUser : public IMAPIProp {
protected:
    ~IMailUser() = default;
};

class IMAPIContainer : public IMAPIProp {
public:
    virtual HRESULT GetContentsTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT GetHierarchyTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT OpenEntry(ULONG size, const ENTRYID* id, const IID* iid, ULONG flags, ULONG* objectType,
                              IUnknown** object) = 0;

protected:
    ~IMAPIContainer() = default;
};

class IABContainer : public IMAPIContainer {
protected:
    ~IABContainer() = default;
};

class IAddrBook : public IMAPIProp {
public:
    // No id (size 0) opens the root container.
    virtual HRESULT OpenEntry(ULONG size, const ENTRYID* id, const IID* iid, ULONG flags, ULONG* objectType,
                              IUnknown** object) = 0;
    // Gives each entry without PR_ENTRYID the properties of the one book entry whose name,
    // address or proxy address (after its "type:") equals its PR_DISPLAY_NAME, ignoring case.
    // The entry's properties are replaced (freed and allocated anew); those the book does not
    // give are kept. No dialog is ever shown.
    virtual HRESULT ResolveName(ULONG_PTR window, ULONG flags, LPSTR title, LPADRLIST list) = 0;

protected:
    ~IAddrBook() = default;
};

class IMAPISession : public IUnknown {
public:
    virtual HRESULT OpenAddressBook(ULONG_PTR window, const IID* iid, ULONG flags, IAddrBook** book) = 0;
    virtual HRESULT OpenEntry(ULONG size, const ENTRYID* id, const IID* iid, ULONG flags, ULONG* objectType,
                              IUnknown** object) = 0;
    // The entry id of the profile's user ("Identity" of the address book).
    virtual HRESULT QueryIdentity(ULONG* size, LPENTRYID* id) = 0;
    // After Logoff the session answers MAPI_E_END_OF_SESSION; what it opened stays usable.
    virtual HRESULT Logoff(ULONG_PTR window, ULONG flags, ULONG reserved) = 0;

protected:
    ~IMAPISession() = default;
};

// Initialisation: counted; each MAPIInitialize needs its MAPIUninitialize.
HRESULT MAPIInitialize(void* init);
void MAPIUninitialize();

// MAPI_E_NOT_INITIALIZED before MAPIInitialize; MAPI_E_LOGON_FAILED when the profile holds no
// address book; MAPI_E_CORRUPT_DATA when its file is not one; a read error as the platform's.
HRESULT MAPILogonEx(ULONG_PTR window, LPSTR profile, LPSTR password, ULONG flags, IMAPISession** session);

// MAPI memory, usable with or without initialisation.
SCODE MAPIAllocateBuffer(ULONG size, void** buffer);
// A block freed together with first, which must be a live block from MAPIAllocateBuffer.
SCODE MAPIAllocateMore(ULONG size, void* first, void** buffer);
// Null is accepted; anything but a live first block gives MAPI_E_INVALID_PARAMETER and is
// left alone.
ULONG MAPIFreeBuffer(void* buffer);
using LPALLOCATEBUFFER = SCODE (*)(ULONG size, void** buffer);

// A copy of count properties in one block from allocate.
SCODE ScDupPropset(int count, const SPropValue* props, LPALLOCATEBUFFER allocate, LPSPropValue* copy);

// SetColumns, Restrict and QueryRows of every row. A limit above zero that the rows exceed
// gives MAPI_E_TABLE_TOO_BIG.
HRESULT HrQueryAllRows(IMAPITable* table, const SPropTagArray* columns, const SRestriction* restriction,
                       const SSortOrderSet* sortOrder, LONG limit, LPSRowSet* rows);
void FreeProws(LPSRowSet rows);
void FreePadrlist(LPADRLIST list);

namespace mapi {

// For tests that prove nothing leaked: live MAPI objects (sessions, address books, containers,
// entries, tables) and live first blocks of MAPI memory.
std::size_t LiveObjectCount();
std::size_t LiveBufferCount();

// Test switch: after this many more successful MAPIAllocateBuffer and MAPIAllocateMore calls,
// each fails with MAPI_E_NOT_ENOUGH_MEMORY; std::nullopt lifts the switch.
void FailAllocationsAfter(std::optional<std::size_t> successes);

}  // namespace mapi

}  // namespace qbwin
