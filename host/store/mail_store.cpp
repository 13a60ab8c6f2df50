#include "host/store/mail_store.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "host/store/file_io.h"
#include "host/store/indented_json.h"
#include "host/store/store_json.h"
#include "qbwin/text.h"

namespace qbhost {

using qbwin::FAILED;
using qbwin::SUCCEEDED;

using nlohmann::json;
using qbwin::HRESULT;

namespace {

constexpr int kFormat = 1;

std::string RandomHex(int digits)
{
    std::random_device random;
    std::string out;
    while (static_cast<int>(out.size()) < digits)
        out += qbwin::text::Format("%08X", static_cast<unsigned>(random()));
    return out.substr(0, static_cast<std::size_t>(digits));
}

// Where an item's text sits in the document: in an array in a folder in the array of folders.
constexpr int kItemDepth = 4;

// The item's saved state, and its text for the document, made once per save.
void SetSaved(ItemRecord& item, json saved)
{
    item.savedText = IndentedText(saved, kItemDepth);
    item.saved = std::make_unique<json>(std::move(saved));
}

void WriteFolder(IndentedWriter& out, const FolderRecord& folder)
{
    out.BeginObject();
    out.Key("DefaultFolder");
    out.Value(folder.defaultFolder);
    out.Key("DefaultItemType");
    out.Value(folder.itemType);
    out.Key("Items");
    out.BeginArray();
    for (const auto& item : folder.items) {
        if (item->saved) {
            out.Element();
            out.Encoded(item->savedText);
        }
    }
    out.EndArray();
    out.Key("Name");
    out.Value(folder.name);
    out.Key("UserFields");
    out.Value(folder.userFields);
    out.EndObject();
}

bool FolderFromJson(const json& j, FolderRecord& folder)
{
    if (!j.is_object() || !j.contains("Name") || !j["Name"].is_string())
        return false;
    folder.name = j["Name"].get<std::string>();
    folder.defaultFolder = j.value("DefaultFolder", 0);
    folder.itemType = j.value("DefaultItemType", kMailItemType);
    folder.userFields = j.value("UserFields", std::vector<std::string>{});
    for (const json& entry : j.value("Items", json::array())) {
        auto item = std::make_shared<ItemRecord>();
        if (!ItemFromJson(entry, *item))
            return false;
        SetSaved(*item, entry);
        folder.items.push_back(std::move(item));
    }
    return true;
}

}  // namespace

MailStore::MailStore(std::string dir) : dir_(std::move(dir)) { StartFresh(); }

void MailStore::StartFresh()
{
    storeId_ = RandomHex(32);
    nextItem_ = 1;
    folders_ = {
        {"Inbox", kFolderInbox, kMailItemType, {}, {}},
        {"Drafts", kFolderDrafts, kMailItemType, {}, {}},
        {"Sent Items", kFolderSentMail, kMailItemType, {}, {}},
        {"Deleted Items", kFolderDeletedItems, kMailItemType, {}, {}},
        {"Tasks", kFolderTasks, kTaskItemType, {}, {}},
        {"Contacts", kFolderContacts, kContactItemType, {}, {}},
    };
    outlookBar_ = {{"Shortcuts", 0, {{"Inbox", "Inbox", true, ""}, {"Tasks", "Tasks", true, ""}}}};
}

HRESULT MailStore::Load()
{
    std::string text;
    if (const HRESULT hr = ReadWholeFile(DocumentPath(), text); FAILED(hr)) {
        if (hr != qbwin::HRESULT_FROM_WIN32(qbwin::ERROR_FILE_NOT_FOUND))
            return hr;
        StartFresh();
        return qbwin::S_OK;
    }
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object() || document.value("Format", 0) != kFormat)
        return qbwin::E_FAIL;
    std::vector<FolderRecord> folders;
    for (const json& entry : document.value("Folders", json::array())) {
        FolderRecord folder;
        if (!FolderFromJson(entry, folder))
            return qbwin::E_FAIL;
        folders.push_back(std::move(folder));
    }
    std::vector<GroupRecord> groups;
    for (const json& entry : document.value("OutlookBar", json::array())) {
        GroupRecord group;
        if (!GroupFromJson(entry, group))
            return qbwin::E_FAIL;
        groups.push_back(std::move(group));
    }
    const std::string storeId = document.value("Store", std::string());
    if (storeId.size() != 32)
        return qbwin::E_FAIL;
    storeId_ = storeId;
    nextItem_ = document.value("NextItem", 1ul);
    folders_ = std::move(folders);
    outlookBar_ = std::move(groups);
    RemoveStrays();
    return qbwin::S_OK;
}

// What a process that died mid-save left: half-written documents and attachment copies of
// items never saved.
void MailStore::RemoveStrays() const
{
    std::set<std::string> named;
    for (const FolderRecord& folder : folders_) {
        for (const auto& item : folder.items) {
            for (const AttachmentRecord& a : item->attachments)
                named.insert(a.file);
        }
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(AttachmentDir(), error)) {
        if (!named.count(entry.path().filename().string()))
            std::filesystem::remove(entry.path(), error);
    }
    const std::string prefix = std::filesystem::path(DocumentPath()).filename().string() + ".tmp-";
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
        if (entry.path().filename().string().starts_with(prefix))
            std::filesystem::remove(entry.path(), error);
    }
}

// Items are not encoded again: each one's text was made when it was saved.
HRESULT MailStore::Save() const
{
    std::size_t itemBytes = 0;
    for (const FolderRecord& folder : folders_) {
        for (const auto& item : folder.items)
            itemBytes += item->savedText.size() + kItemDepth * 2 + 2;
    }
    IndentedWriter out(itemBytes + 64 * 1024);
    out.BeginObject();
    out.Key("Folders");
    out.BeginArray();
    for (const FolderRecord& folder : folders_) {
        out.Element();
        WriteFolder(out, folder);
    }
    out.EndArray();
    json groups = json::array();
    for (const GroupRecord& group : outlookBar_)
        groups.push_back(GroupToJson(group));
    out.Key("Format");
    out.Value(kFormat);
    out.Key("NextItem");
    out.Value(nextItem_);
    out.Key("OutlookBar");
    out.Value(groups);
    out.Key("Store");
    out.Value(storeId_);
    out.EndObject();
    out.Encoded("\n");
    std::error_code ignored;
    std::filesystem::create_directories(dir_, ignored);
    return WriteFileAtomically(DocumentPath(), out.Text());
}

FolderRecord* MailStore::DefaultFolder(qbwin::LONG number)
{
    for (FolderRecord& folder : folders_) {
        if (folder.defaultFolder == number && number != 0)
            return &folder;
    }
    return nullptr;
}

FolderRecord* MailStore::FolderNamed(std::string_view name)
{
    for (FolderRecord& folder : folders_) {
        if (qbwin::text::EqualsNoCase(folder.name, name))
            return &folder;
    }
    return nullptr;
}

FolderRecord* MailStore::FolderOf(const ItemRecord& item)
{
    for (FolderRecord& folder : folders_) {
        for (const auto& held : folder.items) {
            if (held.get() == &item)
                return &folder;
        }
    }
    return nullptr;
}

std::shared_ptr<ItemRecord> MailStore::FindItem(std::string_view entryId)
{
    for (FolderRecord& folder : folders_) {
        for (const auto& item : folder.items) {
            if (!entryId.empty() && qbwin::text::EqualsNoCase(item->entryId, entryId))
                return item;
        }
    }
    return nullptr;
}

std::string MailStore::NewEntryId() { return "00000000" + storeId_ + qbwin::text::Format("%08lX", nextItem_++); }

HRESULT MailStore::SaveItem(const std::shared_ptr<ItemRecord>& item, FolderRecord& folder)
{
    if (item->entryId.empty())
        item->entryId = NewEntryId();
    auto previous = std::move(item->saved);
    std::string previousText = std::move(item->savedText);
    SetSaved(*item, ItemToJson(*item));
    const bool added = !FolderOf(*item);
    if (added)
        folder.items.push_back(item);
    const HRESULT hr = Save();
    if (FAILED(hr)) {
        // The mailbox on disk is unchanged; so is what the next save writes.
        item->saved = std::move(previous);
        item->savedText = std::move(previousText);
        if (added)
            folder.items.pop_back();
    }
    return hr;
}

HRESULT MailStore::MoveItem(const std::shared_ptr<ItemRecord>& item, FolderRecord* to)
{
    FolderRecord* from = FolderOf(*item);
    if (!from)
        return qbwin::E_INVALIDARG;
    std::erase(from->items, item);
    if (to)
        to->items.push_back(item);
    const HRESULT hr = Save();
    if (FAILED(hr)) {
        if (to)
            to->items.pop_back();
        from->items.push_back(item);
    }
    return hr;
}

HRESULT MailStore::ImportAttachment(const std::string& source, AttachmentRecord& attachment)
{
    std::string name = attachment.fileName;
    std::replace(name.begin(), name.end(), '/', '_');
    return CopyIntoFolder(source, AttachmentDir(), name.empty() ? "attachment" : name, attachment.file);
}

}  // namespace qbhost
