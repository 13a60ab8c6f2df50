#include "host/outlook/item.h"

#include <ctime>

#include "host/core/events.h"
#include "host/outlook/inspectors.h"
#include "host/outlook/item_parts.h"
#include "host/store/file_io.h"
#include "host/store/item_schema.h"
#include "host/store/mime.h"
#include "host/store/store_json.h"
#include "qbwin/text.h"

namespace qbhost {

using namespace qbwin;

namespace {

// SaveAs types.
constexpr LONG kSaveAsText = 0;
constexpr LONG kSaveAsMsg = 3;
constexpr LONG kSaveAsMsgUnicode = 9;
// Close modes.
constexpr LONG kSave = 0;
constexpr LONG kDiscard = 1;

// The characters the platform's file names cannot hold.
bool IsValidFileName(std::string_view name)
{
    return !name.empty() && name.find_first_of("<>:\"|?*\\") == std::string_view::npos;
}

}  // namespace

std::string ItemKind(LONG itemClass)
{
    switch (itemClass) {
    case kClassTask: return "TaskItem";
    case kClassContact: return "ContactItem";
    default: return "MailItem";
    }
}

std::shared_ptr<ItemRecord> NewItemRecord(LONG itemClass)
{
    auto record = std::make_shared<ItemRecord>();
    record->itemClass = itemClass;
    record->properties["MessageClass"] = Variant::String(DefaultMessageClass(itemClass));
    return record;
}

ComPtr<OutlookItem> OutlookItem::Of(const std::shared_ptr<Session>& session, const std::shared_ptr<ItemRecord>& record)
{
    if (record->view)
        return ComPtr<OutlookItem>(record->view);
    return ComPtr<OutlookItem>(new OutlookItem(session, record));
}

OutlookItem::OutlookItem(std::shared_ptr<Session> session, std::shared_ptr<ItemRecord> record)
    : HostObject(std::move(session), ItemKind(record->itemClass)), record_(std::move(record))
{
    record_->view = this;
    OfferEvents({IID_ItemEvents});
    Get("Class", [this] { return Variant::I4(record_->itemClass); });
    Get("EntryID", [this] { return Variant::String(record_->entryId); });
    AddFields();
    if (record_->itemClass == kClassMail)
        AddMailMembers();
    AddItemMethods();
}

OutlookItem::~OutlookItem() { record_->view = nullptr; }

void OutlookItem::AddFields()
{
    for (const FieldDef& field : FieldsOf(record_->itemClass)) {
        const std::string name(field.name);
        auto get = [this, &field, name] {
            const auto it = record_->properties.find(name);
            if (it != record_->properties.end())
                return it->second;
            // A contact's full name follows its first and last name until it is set.
            if (name == "FullName") {
                const auto part = [this](const char* n) {
                    const auto p = record_->properties.find(n);
                    return p == record_->properties.end() ? std::string() : TextOf(p->second);
                };
                return Variant::String(text::Trim(part("FirstName") + " " + part("LastName")));
            }
            return DefaultValue(field);
        };
        if (!field.writable) {
            Get(name, get);
            continue;
        }
        Property(name, field.type, get, [this, name](DispatchCall&, const Variant& value) {
            record_->properties[name] = value;
            return S_OK;
        });
    }
}

std::string OutlookItem::RecipientNames(LONG type) const
{
    std::string out;
    for (const RecipientRecord& r : record_->recipients) {
        if (r.type == type)
            out += (out.empty() ? "" : "; ") + r.name;
    }
    return out;
}

void OutlookItem::SetRecipientNames(LONG type, std::string_view names)
{
    std::erase_if(record_->recipients, [type](const RecipientRecord& r) { return r.type == type; });
    std::size_t start = 0;
    while (start <= names.size()) {
        const std::size_t end = std::min(names.find(';', start), names.size());
        const std::string_view name = text::Trim(names.substr(start, end - start));
        if (!name.empty())
            record_->recipients.push_back(
                {record_->nextRecipientKey++, std::string(name), type, false, {std::string(name), "", "", "", kUser}});
        start = end + 1;
    }
}

void OutlookItem::AddMailMembers()
{
    for (const auto& [name, type] : {std::pair{"To", kTo}, std::pair{"CC", kCc}, std::pair{"BCC", kBcc}}) {
        const LONG t = type;
        Property(name, VT_BSTR, [this, t] { return Variant::String(RecipientNames(t)); },
                 [this, t](DispatchCall&, const Variant& value) {
                     SetRecipientNames(t, TextOf(value));
                     return S_OK;
                 });
    }
    Get("Recipients", [this] { return ObjectValue(MakeRecipients(session_, record_)); });
}

void OutlookItem::AddItemMethods()
{
    Get("Attachments", [this] { return ObjectValue(MakeAttachments(session_, record_)); });
    Get("UserProperties", [this] { return ObjectValue(MakeUserProperties(session_, record_)); });
    Method("Save", {}, 0, [this](DispatchCall& call) {
        const HRESULT hr = SaveItem();
        return FAILED(hr) ? Fail(call, "The item could not be saved.", hr) : S_OK;
    });
    Method("Close", {VT_I4}, 0, [this](DispatchCall& call) { return Close(call, call.args[0].Get().lVal); });
    Method("Delete", {}, 0, [this](DispatchCall& call) {
        const HRESULT hr = Delete();
        return FAILED(hr) ? Fail(call, "The item could not be deleted.", hr) : S_OK;
    });
    Method("SaveAs", {VT_BSTR, VT_VARIANT}, 1, [this](DispatchCall& call) {
        return SaveAs(call, BstrToUtf8(call.args[0].Get().bstrVal), NumberOf(call.args[1], kSaveAsMsg));
    });
    Method("Display", {VT_VARIANT}, 1, [this](DispatchCall& call) {
        if (!session_->inspectors)
            return Fail(call, "The item cannot be displayed.", E_FAIL);
        session_->inspectors->Open(ComPtr<OutlookItem>(this));
        return S_OK;
    });
}

HRESULT OutlookItem::SaveItem()
{
    MailStore& store = session_->Store();
    FolderRecord* folder = store.FolderOf(*record_);
    if (!folder) {
        const LONG number = record_->itemClass == kClassTask      ? kFolderTasks
                            : record_->itemClass == kClassContact ? kFolderContacts
                                                                  : kFolderDrafts;
        folder = store.DefaultFolder(number);
    }
    if (!folder)
        return E_FAIL;
    return store.SaveItem(record_, *folder);
}

HRESULT OutlookItem::Close(DispatchCall& call, LONG saveMode)
{
    if (saveMode != kSave && saveMode != kDiscard)
        return Fail(call, "Asking whether to save is not supported here.", E_NOTIMPL);
    // The item's sinks hear it first and may keep it open.
    CancelFlag cancel;
    const ComPtr<OutlookItem> keep(this);
    Fire(IID_ItemEvents, kItemClose, {cancel.Ref()});
    if (cancel.Set())
        return S_OK;
    if (saveMode == kSave) {
        if (const HRESULT hr = SaveItem(); FAILED(hr))
            return Fail(call, "The item could not be saved.", hr);
    } else if (record_->saved) {
        ItemRecord reverted;
        ItemFromJson(*record_->saved, reverted);
        record_->properties = std::move(reverted.properties);
        record_->recipients = std::move(reverted.recipients);
        record_->userProperties = std::move(reverted.userProperties);
        record_->attachments = std::move(reverted.attachments);
        record_->nextRecipientKey = reverted.nextRecipientKey;
    }
    if (session_->inspectors)
        session_->inspectors->CloseWindowsOf(*record_);
    return S_OK;
}

HRESULT OutlookItem::Delete()
{
    MailStore& store = session_->Store();
    const ComPtr<OutlookItem> keep(this);
    if (session_->inspectors)
        session_->inspectors->CloseWindowsOf(*record_);
    FolderRecord* folder = store.FolderOf(*record_);
    if (!folder)
        return S_OK;  // never saved: nothing is kept of it
    FolderRecord* deleted = store.DefaultFolder(kFolderDeletedItems);
    return store.MoveItem(record_, folder == deleted ? nullptr : deleted);
}

HRESULT OutlookItem::SaveAs(DispatchCall& call, const std::string& path, LONG type)
{
    const std::size_t slash = path.rfind('/');
    if (!IsValidFileName(slash == std::string::npos ? path : path.substr(slash + 1)))
        return Fail(call, "The file name is not valid.", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
    std::string content;
    if (type == kSaveAsText) {
        const auto body = record_->properties.find("Body");
        content = body == record_->properties.end() ? std::string() : TextOf(body->second);
    } else if (type == kSaveAsMsg || type == kSaveAsMsgUnicode) {
        if (const HRESULT hr = ItemAsMime(*record_, session_->Store(), std::time(nullptr), content); FAILED(hr))
            return Fail(call, "An attachment could not be read.", hr);
    } else {
        return Fail(call, "This file type is not supported here.", E_NOTIMPL);
    }
    if (const HRESULT hr = WriteFileAtomically(path, content); FAILED(hr))
        return Fail(call, "The file could not be written.", hr);
    return S_OK;
}

}  // namespace qbhost
