// The mailbox under the profile: one JSON document, mailbox.json, with the folders, every
// item's saved state and the Outlook bar's groups, and the attachment files beside it in
// Attachments/. Written whole and atomically on every save, so a crash leaves the old or the
// new mailbox, never one that does not load; an item's text is made once, when it is saved,
// so a save costs the writing of the file rather than the encoding of every item again.
// Attachment files are written before the document that names them and never changed, and
// files no document names are removed at the next load.
//
// Entry ids are 48 hex digits: eight zeros, the store's own 32, and a running number.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/records.h"
#include "qbwin/errors.h"

namespace qbhost {

// The client's default folder numbers.
inline constexpr qbwin::LONG kFolderDeletedItems = 3;
inline constexpr qbwin::LONG kFolderSentMail = 5;
inline constexpr qbwin::LONG kFolderInbox = 6;
inline constexpr qbwin::LONG kFolderContacts = 10;
inline constexpr qbwin::LONG kFolderTasks = 13;
inline constexpr qbwin::LONG kFolderDrafts = 16;

class MailStore {
public:
    explicit MailStore(std::string dir);

    // Reads the mailbox; one that does not exist yet starts with the default folders. A file
    // that is no mailbox gives E_FAIL and changes nothing.
    qbwin::HRESULT Load();
    // Writes every folder with the saved state of its items, and the Outlook bar.
    qbwin::HRESULT Save() const;

    const std::string& Dir() const { return dir_; }
    std::string DocumentPath() const { return dir_ + "/mailbox.json"; }
    // The full path of an attachment's stored copy.
    std::string PathOf(const AttachmentRecord& attachment) const { return AttachmentDir() + "/" + attachment.file; }
    std::string AttachmentDir() const { return dir_ + "/Attachments"; }

    std::vector<FolderRecord>& Folders() { return folders_; }
    FolderRecord* DefaultFolder(qbwin::LONG number);
    FolderRecord* FolderNamed(std::string_view name);
    // The folder holding the item, or null.
    FolderRecord* FolderOf(const ItemRecord& item);
    std::shared_ptr<ItemRecord> FindItem(std::string_view entryId);
    std::vector<GroupRecord>& OutlookBar() { return outlookBar_; }

    // The item's live state becomes its saved state (it gets an entry id when it has none),
    // it joins folder when it is in none, and the mailbox is written.
    qbwin::HRESULT SaveItem(const std::shared_ptr<ItemRecord>& item, FolderRecord& folder);
    // Moves a saved item to another folder, or removes it for good (to null).
    qbwin::HRESULT MoveItem(const std::shared_ptr<ItemRecord>& item, FolderRecord* to);
    // Copies a file into the attachment folder; the record's file names the copy.
    qbwin::HRESULT ImportAttachment(const std::string& source, AttachmentRecord& attachment);

private:
    void StartFresh();
    void RemoveStrays() const;
    std::string NewEntryId();

    std::string dir_;
    std::string storeId_;
    unsigned long nextItem_ = 1;
    std::vector<FolderRecord> folders_;
    std::vector<GroupRecord> outlookBar_;
};

}  // namespace qbhost
