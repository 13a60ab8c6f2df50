// What the mail store keeps: folders of items, each item its properties, recipients, user
// properties and attachments, and the groups of the Outlook bar. Plain data; the automation
// objects of the client are views onto it.
//
// An item has two states: the live one that its automation objects read and change, and the
// one last saved (its JSON), which is what the store file holds. Changes reach the file only
// when the item is saved, as in the client.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qbwin/text.h"
#include "qbwin/variant.h"

namespace qbhost {

class OutlookItem;

// The client's item classes (its Class property) and item types (CreateItem, DefaultItemType).
inline constexpr qbwin::LONG kClassContact = 40;
inline constexpr qbwin::LONG kClassMail = 43;
inline constexpr qbwin::LONG kClassTask = 48;
inline constexpr qbwin::LONG kMailItemType = 0;
inline constexpr qbwin::LONG kContactItemType = 2;
inline constexpr qbwin::LONG kTaskItemType = 3;

// Recipient types and display types.
inline constexpr qbwin::LONG kTo = 1;
inline constexpr qbwin::LONG kCc = 2;
inline constexpr qbwin::LONG kBcc = 3;
inline constexpr qbwin::LONG kUser = 0;
inline constexpr qbwin::LONG kDistList = 1;
inline constexpr qbwin::LONG kPrivateDistList = 5;

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return qbwin::text::LessNoCase(a, b); }
};

struct UserPropertyRecord {
    std::string name;
    qbwin::LONG type = 1;  // olText
    qbwin::Variant value;
};

struct AttachmentRecord {
    std::string fileName;
    std::string displayName;
    qbwin::LONG type = 1;  // by value
    qbwin::LONG position = 0;
    std::string file;  // the stored copy, relative to the store's folder
};

// An address entry as a recipient or a list holds it. An entry made from a contact carries
// the contact's entry id inside its own.
struct EntryRecord {
    std::string name;
    std::string type;  // "SMTP", "EX", or empty for an unresolved name
    std::string address;
    std::string entryId;
    qbwin::LONG displayType = kUser;
};

struct RecipientRecord {
    unsigned key = 0;  // tells a recipient's object which one it is; not stored
    std::string name;
    qbwin::LONG type = kTo;
    bool resolved = false;
    EntryRecord entry;
};

struct ItemRecord {
    qbwin::LONG itemClass = kClassMail;
    std::string entryId;  // empty until the item is first saved
    std::map<std::string, qbwin::Variant, NoCase> properties;
    std::vector<RecipientRecord> recipients;
    std::vector<UserPropertyRecord> userProperties;
    std::vector<AttachmentRecord> attachments;
    unsigned nextRecipientKey = 1;

    std::unique_ptr<nlohmann::json> saved;  // as last saved; none for an item never saved
    std::string savedText;                  // saved as the mailbox document holds it
    OutlookItem* view = nullptr;            // the live automation object, not owned
};

struct FolderRecord {
    std::string name;
    qbwin::LONG defaultFolder = 0;  // its number for GetDefaultFolder, 0 for none
    qbwin::LONG itemType = kMailItemType;
    std::vector<std::string> userFields;  // user properties added to the folder's fields
    std::vector<std::shared_ptr<ItemRecord>> items;
};

struct ShortcutRecord {
    std::string name;
    std::string target;  // a folder's name, or the text given
    bool folderTarget = false;
    std::string icon;
};

struct GroupRecord {
    std::string name;
    qbwin::LONG viewType = 0;
    std::vector<ShortcutRecord> shortcuts;
};

}  // namespace qbhost
