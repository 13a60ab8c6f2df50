// OutlookItem: a mail, task or contact item, the view of one item record. The record keeps at
// most one live object, so every path to an item (a folder, a selection, an inspector, an
// entry id) gives the same object, and the sinks connected to it hear its events.
#pragma once

#include "host/core/host_object.h"

namespace qbhost {

class OutlookItem final : public HostObject {
public:
    // The record's live object, made when it has none.
    static qbwin::ComPtr<OutlookItem> Of(const std::shared_ptr<Session>& session,
                                         const std::shared_ptr<ItemRecord>& record);

    ItemRecord& Record() const { return *record_; }
    const std::shared_ptr<ItemRecord>& RecordPtr() const { return record_; }

    // Saves into its folder (a new item into its class's default folder).
    qbwin::HRESULT SaveItem();

private:
    OutlookItem(std::shared_ptr<Session> session, std::shared_ptr<ItemRecord> record);
    ~OutlookItem() override;

    void AddFields();
    void AddMailMembers();
    void AddItemMethods();
    qbwin::HRESULT Close(qbwin::DispatchCall& call, qbwin::LONG saveMode);
    qbwin::HRESULT Delete();
    qbwin::HRESULT SaveAs(qbwin::DispatchCall& call, const std::string& path, qbwin::LONG type);
    std::string RecipientNames(qbwin::LONG type) const;
    void SetRecipientNames(qbwin::LONG type, std::string_view names);

    std::shared_ptr<ItemRecord> record_;
};

// The class's kind: "MailItem", "TaskItem" or "ContactItem".
std::string ItemKind(qbwin::LONG itemClass);
// A new item of the class, in no folder yet.
std::shared_ptr<ItemRecord> NewItemRecord(qbwin::LONG itemClass);

}  // namespace qbhost
