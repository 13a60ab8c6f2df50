// The address book, its containers and its entries; all read-only.
#include <cstring>

#include "objects.h"

namespace qbwin::mapi_detail {

namespace {

constexpr ULONG kOpenFlags = MAPI_MODIFY | MAPI_DEFERRED_ERRORS | MAPI_BEST_ACCESS;

const std::vector<ULONG> kContentsColumns{PR_ENTRYID,     PR_DISPLAY_NAME, PR_ADDRTYPE,
                                          PR_EMAIL_ADDRESS, PR_OBJECT_TYPE, PR_DISPLAY_TYPE};
const std::vector<ULONG> kHierarchyColumns{PR_ENTRYID,         PR_DISPLAY_NAME,   PR_OBJECT_TYPE, PR_DISPLAY_TYPE,
                                           PR_DEPTH,           PR_CONTAINER_FLAGS, PR_AB_PROVIDER_ID,
                                           PR_EMS_AB_CONTAINERID};

HRESULT CheckPropsFlags(ULONG flags)
{
    if (flags & MAPI_UNICODE)
        return MAPI_E_BAD_CHARWIDTH;
    return flags ? MAPI_E_UNKNOWN_FLAGS : S_OK;
}

// A mail user, or a distribution list (which offers its properties only).
class Entry final : public MapiObject<IMailUser, IID_IMAPIProp, IID_IMailUser> {
public:
    Entry(BookPtr book, const BookEntry& entry) : book_(std::move(book)), entry_(entry) {}

    HRESULT GetProps(const SPropTagArray* tags, ULONG flags, ULONG* count, LPSPropValue* props) override
    {
        if (const HRESULT hr = CheckPropsFlags(flags); FAILED(hr))
            return hr;
        return HandOver(entry_.Properties(), tags, count, props);
    }

private:
    bool Offers(REFIID iid) const override
    {
        if (iid == IID_IMailUser && entry_.ObjectType() != MAPI_MAILUSER)
            return false;
        return MapiObject::Offers(iid);
    }

    BookPtr book_;  // keeps entry_ alive
    const BookEntry& entry_;
};

class Container final : public MapiObject<IABContainer, IID_IMAPIProp, IID_IMAPIContainer, IID_IABContainer> {
public:
    Container(BookPtr book, ContainerKind kind) : book_(std::move(book)), kind_(kind) {}

    HRESULT GetProps(const SPropTagArray* tags, ULONG flags, ULONG* count, LPSPropValue* props) override
    {
        if (const HRESULT hr = CheckPropsFlags(flags); FAILED(hr))
            return hr;
        return HandOver(kind_ == ContainerKind::Root ? PropertyList{LongProperty(PR_OBJECT_TYPE, MAPI_ABCONT)}
                                                     : ContainerProperties(kind_),
                        tags, count, props);
    }

    HRESULT GetContentsTable(ULONG flags, IMAPITable** table) override
    {
        if (const HRESULT hr = CheckTableArguments(flags, table); FAILED(hr))
            return hr;
        if (kind_ == ContainerKind::Root)
            return MAPI_E_NO_SUPPORT;  // the root holds containers, not recipients
        std::vector<PropertyList> rows;
        for (const BookEntry* e : book_->EntriesOf(kind_))
            rows.push_back(e->Properties());
        return NewTable(std::move(rows), kContentsColumns).CopyTo(table);
    }

    // The address lists sit side by side below the root, so every depth shows the same rows.
    HRESULT GetHierarchyTable(ULONG flags, IMAPITable** table) override
    {
        if (const HRESULT hr = CheckTableArguments(flags & ~CONVENIENT_DEPTH, table); FAILED(hr))
            return hr;
        std::vector<PropertyList> rows;
        if (kind_ == ContainerKind::Root) {
            for (const ContainerKind list : {ContainerKind::GlobalList, ContainerKind::AllUsers})
                rows.push_back(ContainerProperties(list));
        }
        return NewTable(std::move(rows), kHierarchyColumns).CopyTo(table);
    }

    HRESULT OpenEntry(ULONG size, const ENTRYID* id, const IID* iid, ULONG flags, ULONG* objectType,
                      IUnknown** object) override
    {
        if (size == 0 && kind_ != ContainerKind::Root) {
            if (object)
                *object = nullptr;
            return MAPI_E_INVALID_ENTRYID;
        }
        return OpenInBook(book_, kind_, size, id, iid, flags, objectType, object);
    }

private:
    static HRESULT CheckTableArguments(ULONG flags, IMAPITable** table)
    {
        if (!table)
            return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        if (flags & MAPI_UNICODE)
            return MAPI_E_BAD_CHARWIDTH;
        return flags & ~MAPI_DEFERRED_ERRORS ? MAPI_E_UNKNOWN_FLAGS : S_OK;
    }

    BookPtr book_;
    ContainerKind kind_;
};

class AddressBook final : public MapiObject<IAddrBook, IID_IMAPIProp, IID_IAddrBook> {
public:
    explicit AddressBook(BookPtr book) : book_(std::move(book)) {}

    // The address book itself has no properties to give.
    HRESULT GetProps(const SPropTagArray*, ULONG, ULONG* count, LPSPropValue* props) override
    {
        if (count)
            *count = 0;
        if (props)
            *props = nullptr;
        return MAPI_E_NO_SUPPORT;
    }

    HRESULT OpenEntry(ULONG size, const ENTRYID* id, const IID* iid, ULONG flags, ULONG* objectType,
                      IUnknown** object) override
    {
        return OpenInBook(book_, std::nullopt, size, id, iid, flags, objectType, object);
    }

    // Without a window there is nobody to ask, so MAPI_DIALOG changes nothing.
    HRESULT ResolveName(ULONG_PTR, ULONG flags, LPSTR, LPADRLIST list) override
    {
        if (!list)
            return MAPI_E_INVALID_PARAMETER;
        if (flags & MAPI_UNICODE)
            return MAPI_E_BAD_CHARWIDTH;
        if (flags & ~MAPI_DIALOG)
            return MAPI_E_UNKNOWN_FLAGS;
        bool ambiguous = false;
        bool unresolved = false;
        for (ULONG i = 0; i < list->cEntries; ++i) {
            ADRENTRY& entry = list->aEntries[i];
            if (Find(entry, PR_ENTRYID))
                continue;
            const SPropValue* name = Find(entry, PR_DISPLAY_NAME);
            const std::vector<const BookEntry*> found =
                name && name->Value.lpszA ? book_->Matching(name->Value.lpszA) : std::vector<const BookEntry*>{};
            if (found.size() != 1) {
                (found.empty() ? unresolved : ambiguous) = true;
                continue;
            }
            if (const HRESULT hr = Replace(entry, *found.front()); FAILED(hr))
                return hr;
        }
        if (ambiguous)
            return MAPI_E_AMBIGUOUS_RECIP;
        return unresolved ? MAPI_E_NOT_FOUND : S_OK;
    }

private:
    static const SPropValue* Find(const ADRENTRY& entry, ULONG tag)
    {
        for (ULONG i = 0; entry.rgPropVals && i < entry.cValues; ++i) {
            if (entry.rgPropVals[i].ulPropTag == tag)
                return &entry.rgPropVals[i];
        }
        return nullptr;
    }

    // The book's properties of the entry first, then those of the caller the book does not
    // give, in a new block; the old one is freed only once the new one is made.
    static HRESULT Replace(ADRENTRY& entry, const BookEntry& resolved)
    {
        const PropertyList given = resolved.Properties();
        ULONG count = 0;
        LPSPropValue ours = nullptr;
        if (const HRESULT hr = HandOver(given, nullptr, &count, &ours); FAILED(hr))
            return hr;
        std::vector<SPropValue> merged(ours, ours + count);
        for (ULONG i = 0; entry.rgPropVals && i < entry.cValues; ++i) {
            if (!FindProperty(given, CHANGE_PROP_TYPE(entry.rgPropVals[i].ulPropTag, PT_UNSPECIFIED)))
                merged.push_back(entry.rgPropVals[i]);
        }
        LPSPropValue replaced = nullptr;
        const SCODE sc =
            ScDupPropset(static_cast<int>(merged.size()), merged.data(), MAPIAllocateBuffer, &replaced);
        MAPIFreeBuffer(ours);
        if (FAILED(sc))
            return sc;
        MAPIFreeBuffer(entry.rgPropVals);
        entry.rgPropVals = replaced;
        entry.cValues = static_cast<ULONG>(merged.size());
        return S_OK;
    }

    BookPtr book_;
};

}  // namespace

HRESULT OpenInBook(const BookPtr& book, std::optional<ContainerKind> scope, ULONG size, const ENTRYID* id,
                   const IID* iid, ULONG flags, ULONG* objectType, IUnknown** object)
{
    if (!object || !objectType || (size && !id))
        return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    if (flags & ~kOpenFlags)
        return MAPI_E_UNKNOWN_FLAGS;
    if ((flags & MAPI_MODIFY) && !(flags & MAPI_BEST_ACCESS))
        return MAPI_E_NO_ACCESS;
    const std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(id), reinterpret_cast<const BYTE*>(id) + size);

    ComPtr<IUnknown> found;
    ULONG type = 0;
    ContainerKind container = ContainerKind::Root;
    if (size == 0) {
        found = ComPtr<IUnknown>(static_cast<IABContainer*>(new Container(book, ContainerKind::Root)));
        type = MAPI_ABCONT;
    } else if (ContainerById(bytes, container) && (!scope || *scope == ContainerKind::Root)) {
        found = ComPtr<IUnknown>(static_cast<IABContainer*>(new Container(book, container)));
        type = MAPI_ABCONT;
    } else if (const BookEntry* entry = book->EntryById(bytes);
               entry && (!scope || book->Holds(*scope, *entry))) {
        found = ComPtr<IUnknown>(static_cast<IMailUser*>(new Entry(book, *entry)));
        type = entry->ObjectType();
    } else {
        return IsBookId(bytes) ? MAPI_E_NOT_FOUND : MAPI_E_UNKNOWN_ENTRYID;
    }
    if (const HRESULT hr = found->QueryInterface(iid ? *iid : IID_IUnknown, reinterpret_cast<void**>(object));
        FAILED(hr))
        return hr;
    *objectType = type;
    return S_OK;
}

ComPtr<IAddrBook> NewAddressBook(BookPtr book) { return ComPtr<IAddrBook>(new AddressBook(std::move(book))); }

}  // namespace qbwin::mapi_detail
