#include "host/store/mail_store.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "host/store/file_io.h"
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

json FolderToJson(const FolderRecord& folder)
{
    json items = json::array();
    for (const auto& item : folder.items) {
        if (item->saved)
            items.push_back(*item->saved);
    }
    return {{"Name", folder.name}, {"DefaultFolder", folder.defaultFolder}, {"DefaultItemType", folder.itemType},
            {"UserFields", folder.userFields}, {"Items", items}};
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
        item->saved = std::make_unique<json>(entry);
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

HRESULT MailStore::Save() const
{
    json folders = json::array();
    for (const FolderRecord& folder : folders_)
        folders.push_back(FolderToJson(folder));
    json groups = json::array();
    for (const GroupRecord& group : outlookBar_)
        groups.push_back(GroupToJson(group));
    const json document = {{"Format", kFormat}, {"Store", storeId_},         {"NextItem", nextItem_},
                           {"Folders", folders}, {"OutlookBar", groups}};
    std::error_code ignored;
    std::filesystem::create_directories(dir_, ignored);
    return WriteFileAtomically(DocumentPath(), document.dump(2) + "\n");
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
    item->saved = std::make_unique<json>(ItemToJson(*item));
    const bool added = !FolderOf(*item);
    if (added)
        folder.items.push_back(item);
    const HRESULT hr = Save();
    if (FAILED(hr)) {
        // The mailbox on disk is unchanged; so is what the next save writes.
        item->saved = std::move(previous);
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
