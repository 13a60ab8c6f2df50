// Initialisation, logon and the session.
#include <cstring>

#include "objects.h"

namespace qbwin {

namespace mapi_detail {

std::atomic<std::size_t>& LiveObjects()
{
    static std::atomic<std::size_t> count{0};
    return count;
}

namespace {

std::size_t& InitCount()
{
    static std::size_t count = 0;
    return count;
}

class Session final : public MapiObject<IMAPISession, IID_IMAPISession> {
public:
    explicit Session(BookPtr book) : book_(std::move(book)) {}

    HRESULT OpenAddressBook(ULONG_PTR, const IID* iid, ULONG flags, IAddrBook** book) override
    {
        if (!book)
            return MAPI_E_INVALID_PARAMETER;
        *book = nullptr;
        if (!book_)
            return MAPI_E_END_OF_SESSION;
        if (flags & ~MAPI_DEFERRED_ERRORS)
            return MAPI_E_UNKNOWN_FLAGS;
        return NewAddressBook(book_)->QueryInterface(iid ? *iid : IID_IAddrBook, reinterpret_cast<void**>(book));
    }

    // The session opens the entries of its address book; there is no message store.
    HRESULT OpenEntry(ULONG size, const ENTRYID* id, const IID* iid, ULONG flags, ULONG* objectType,
                      IUnknown** object) override
    {
        if (object)
            *object = nullptr;
        if (!book_)
            return MAPI_E_END_OF_SESSION;
        if (size == 0)
            return MAPI_E_INVALID_ENTRYID;
        return OpenInBook(book_, std::nullopt, size, id, iid, flags, objectType, object);
    }

    HRESULT QueryIdentity(ULONG* size, LPENTRYID* id) override
    {
        if (!size || !id)
            return MAPI_E_INVALID_PARAMETER;
        *size = 0;
        *id = nullptr;
        if (!book_)
            return MAPI_E_END_OF_SESSION;
        const BookEntry* user = book_->Identity();
        if (!user)
            return MAPI_E_NOT_FOUND;
        void* copy = nullptr;
        if (const SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(user->entryId.size()), &copy); FAILED(sc))
            return sc;
        std::memcpy(copy, user->entryId.data(), user->entryId.size());
        *size = static_cast<ULONG>(user->entryId.size());
        *id = static_cast<LPENTRYID>(copy);
        return S_OK;
    }

    HRESULT Logoff(ULONG_PTR, ULONG, ULONG) override
    {
        if (!book_)
            return MAPI_E_END_OF_SESSION;
        book_.reset();
        return S_OK;
    }

private:
    BookPtr book_;  // none once logged off
};

}  // namespace

}  // namespace mapi_detail

HRESULT MAPIInitialize(void*)
{
    ++mapi_detail::InitCount();
    return S_OK;
}

void MAPIUninitialize()
{
    if (mapi_detail::InitCount() > 0)
        --mapi_detail::InitCount();
}

// One profile, whichever name is asked for; there is no logon prompt to show.
HRESULT MAPILogonEx(ULONG_PTR, LPSTR, LPSTR, ULONG flags, IMAPISession** session)
{
    if (!session)
        return MAPI_E_INVALID_PARAMETER;
    *session = nullptr;
    if (mapi_detail::InitCount() == 0)
        return MAPI_E_NOT_INITIALIZED;
    if (flags & MAPI_UNICODE)
        return MAPI_E_BAD_CHARWIDTH;
    mapi_detail::BookPtr book;
    if (const HRESULT hr = mapi_detail::Book::Load(book); FAILED(hr))
        return hr;
    return ComPtr<IMAPISession>(new mapi_detail::Session(std::move(book))).CopyTo(session);
}

namespace mapi {

std::size_t LiveObjectCount() { return mapi_detail::LiveObjects().load(); }

}  // namespace mapi

}  // namespace qbwin
