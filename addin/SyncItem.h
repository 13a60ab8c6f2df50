// One row of the receipt synchronisation: an Outlook task (or contact) that carries a
// document's identifier and access token, what the sync has made of it so far, and the
// texts the sync dialog shows for it.
#pragma once

#include <string>

// A row's state, which is also the index of its image in the sync dialog's status strip.
inline constexpr int kSyncQueued = 1;
inline constexpr int kSyncUpdated = 3;
inline constexpr int kSyncNotHandled = 4;
inline constexpr int kSyncFailed = 5;

// The folder's item type (DefaultItemType) that decides what a row is.
inline constexpr int kSyncContacts = 2;
inline constexpr int kSyncTasks = 3;

inline constexpr unsigned IDS_SYNC_COMPUTING = 20028;
inline constexpr unsigned IDS_SYNC_UPDATE_OUTLOOK = 20029;
inline constexpr unsigned IDS_SYNC_TASK_UPDATED = 20037;
inline constexpr unsigned IDS_SYNC_EXPIRED = 20045;

class CSyncItem {
public:
    explicit CSyncItem(int kind);

    // Worth a row: a token, and for a task also a document identifier.
    bool IsReceipt() const;
    // The status check found the document complete and it has no signed copy yet.
    bool WantsSignedCopy() const;

    int m_nStatus = kSyncNotHandled;
    std::string m_strEntryId;
    std::string m_strEmail;     // contacts
    std::string m_strName;      // contacts
    std::string m_strSubject;   // tasks
    std::string m_strDueDate;   // tasks: MM/DD/YYYY, empty without a due date
    std::string m_strAction;    // the row's first column
    std::string m_strDocumentId;
    std::string m_strToken;
    int m_nKind;
    int m_bCompleted = 0;
    std::string m_strPdfPath;   // the signed copy already attached, as recorded on the item
};
