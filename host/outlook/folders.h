// The namespace, its folders and their items, and a selection of items.
#pragma once

#include "host/core/collection.h"

namespace qbhost {

// A folder of the store, known by its name.
class Folder final : public HostObject {
public:
    Folder(std::shared_ptr<Session> session, std::string name);
    const std::string& Name() const { return name_; }
    // Null when the store no longer has the folder.
    FolderRecord* Record() const;

private:
    std::string name_;
};

// Items in an order of their own (an explorer's selection).
class ItemList final : public Collection {
public:
    ItemList(std::shared_ptr<Session> session, std::string kind, std::vector<std::shared_ptr<ItemRecord>> items);

private:
    std::size_t Size() const override { return items_.size(); }
    qbwin::Variant At(std::size_t i) override;
    std::string NameAt(std::size_t i) const override;

    std::vector<std::shared_ptr<ItemRecord>> items_;
};

qbwin::ComPtr<qbwin::IDispatch> MakeNameSpace(const std::shared_ptr<Session>& session);
// The item's subject, or for a contact its full name: what Items.Item finds it by.
std::string ItemName(const ItemRecord& item);

}  // namespace qbhost
