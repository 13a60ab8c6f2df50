#include "host/outlook/folders.h"

#include "host/outlook/item.h"
#include "host/outlook/item_parts.h"

namespace qbhost {

using namespace qbwin;

namespace {

constexpr SCODE kNotFound = static_cast<SCODE>(0x8004010Fu);

// A folder's items as the folder holds them now.
class FolderItems final : public Collection {
public:
    FolderItems(std::shared_ptr<Session> session, std::string folder)
        : Collection(std::move(session), "Items"), folder_(std::move(folder))
    {
    }

private:
    const std::vector<std::shared_ptr<ItemRecord>>* Items() const
    {
        const FolderRecord* folder = session_->Store().FolderNamed(folder_);
        return folder ? &folder->items : nullptr;
    }
    std::size_t Size() const override { return Items() ? Items()->size() : 0; }
    Variant At(std::size_t i) override { return ObjectValue(OutlookItem::Of(session_, (*Items())[i])); }
    std::string NameAt(std::size_t i) const override { return ItemName(*(*Items())[i]); }

    std::string folder_;
};

class NameSpace final : public HostObject {
public:
    explicit NameSpace(std::shared_ptr<Session> session) : HostObject(std::move(session), "NameSpace")
    {
        Get("Type", [] { return Variant::String("MAPI"); });
        Get("Offline", [this] { return Variant::Bool(session_->Options().offline); });
        Get("CurrentUser", [this] {
            const BookEntry* identity = session_->Book().Identity();
            EntryRecord entry = identity ? identity->entry : EntryRecord{};
            return ObjectValue(MakeLoneRecipient(session_, {0, entry.name, kTo, identity != nullptr, entry}));
        });
        Method("GetDefaultFolder", {VT_I4}, 0, [this](DispatchCall& call) {
            const FolderRecord* folder = session_->Store().DefaultFolder(call.args[0].Get().lVal);
            if (!folder)
                return Fail(call, "The attempted operation failed.  An object could not be found.", kNotFound);
            call.result = ObjectValue(ComPtr<IDispatch>(new Folder(session_, folder->name)));
            return S_OK;
        });
        Method("GetItemFromID", {VT_BSTR, VT_VARIANT}, 1, [this](DispatchCall& call) {
            const auto record = session_->Store().FindItem(BstrToUtf8(call.args[0].Get().bstrVal));
            if (!record)
                return Fail(call, "The operation failed.  An object could not be found.", kNotFound);
            call.result = ObjectValue(OutlookItem::Of(session_, record));
            return S_OK;
        });
    }
};

}  // namespace

std::string ItemName(const ItemRecord& item)
{
    const auto it = item.properties.find(item.itemClass == kClassContact ? "FullName" : "Subject");
    return it == item.properties.end() ? std::string() : TextOf(it->second);
}

Folder::Folder(std::shared_ptr<Session> session, std::string name)
    : HostObject(std::move(session), "MAPIFolder"), name_(std::move(name))
{
    Get("Name", [this] { return Variant::String(name_); });
    Member({"DefaultItemType", DISPATCH_PROPERTYGET, {}, 0, [this](DispatchCall& call) {
                const FolderRecord* folder = Record();
                if (!folder)
                    return Fail(call, "The folder has been deleted.", kNotFound);
                call.result = Variant::I4(folder->itemType);
                return S_OK;
            }});
    Get("Items", [this] { return ObjectValue(ComPtr<IDispatch>(new FolderItems(session_, name_))); });
}

FolderRecord* Folder::Record() const { return session_->Store().FolderNamed(name_); }

ItemList::ItemList(std::shared_ptr<Session> session, std::string kind, std::vector<std::shared_ptr<ItemRecord>> items)
    : Collection(std::move(session), std::move(kind)), items_(std::move(items))
{
}

Variant ItemList::At(std::size_t i) { return ObjectValue(OutlookItem::Of(session_, items_[i])); }

std::string ItemList::NameAt(std::size_t i) const { return ItemName(*items_[i]); }

ComPtr<IDispatch> MakeNameSpace(const std::shared_ptr<Session>& session)
{
    return ComPtr<IDispatch>(new NameSpace(session));
}

}  // namespace qbhost
