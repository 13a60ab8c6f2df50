// The objects a session hands out, each counted while it lives.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "book.h"
#include "qbwin/com_ptr.h"

namespace qbwin::mapi_detail {

std::atomic<std::size_t>& LiveObjects();

// IUnknown of an object that answers IUnknown and each of iids with its one interface (the
// chain of bases that Interface ends).
template <typename Interface, const IID&... Iids>
class MapiObject : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!Offers(iid))
            return E_NOINTERFACE;
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    MapiObject() { ++LiveObjects(); }
    virtual ~MapiObject() { --LiveObjects(); }
    MapiObject(const MapiObject&) = delete;
    MapiObject& operator=(const MapiObject&) = delete;

    virtual bool Offers(REFIID iid) const { return iid == IID_IUnknown || ((iid == Iids) || ...); }

private:
    std::atomic<ULONG> refs_{0};
};

using BookPtr = std::shared_ptr<const Book>;

// OpenEntry of an address book (no scope: the root for no id, any container or entry) or of a
// container (the entries it holds). MAPI_E_UNKNOWN_ENTRYID for an id of no provider here,
// MAPI_E_NOT_FOUND for one that names nothing in scope.
HRESULT OpenInBook(const BookPtr& book, std::optional<ContainerKind> scope, ULONG size, const ENTRYID* id,
                   const IID* iid, ULONG flags, ULONG* objectType, IUnknown** object);

ComPtr<IAddrBook> NewAddressBook(BookPtr book);
ComPtr<IMAPITable> NewTable(std::vector<PropertyList> rows, std::vector<ULONG> columns);

}  // namespace qbwin::mapi_detail
