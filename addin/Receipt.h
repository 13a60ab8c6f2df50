// The receipt of a document sent for signature: a task in the user's Tasks folder with the
// document's identifier and access token, a link to its status page, a due date, and the
// mail that was sent attached as an embedded item (its copy kept in the saved-copies folder).
// The synchronisation later finds the task again and brings it up to date.
//
// Best effort: no step reports to the user, and a step that fails leaves its member unset
// while the later steps still run.
#pragma once

#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "automation/Dispatcher.h"

inline constexpr unsigned IDS_RECEIPT_BODY = 20013;
inline constexpr unsigned IDS_RECEIPT_CATEGORY = 20014;
inline constexpr unsigned IDS_RECEIPT_SUBJECT = 20015;

inline constexpr const char* kReceiptClassSuffix = ".Quillbrook";
inline constexpr const char* kNoSubject = "<no subject>";

// One sent mail of a receipt.
class CReceiptAtom {
public:
    // "https://<host>/Documents/DocumentDetails.aspx?0=<id>&1=<token>", always https.
    void GetStatusUrl(std::string& out) const;

    qbwin::IDispatch* m_pMail = nullptr;  // borrowed
    std::string m_strDocumentId;
    std::string m_strSubject;
    std::string m_strToken;
};

class CReceipt : public CDispatcher {
public:
    // The Application object, borrowed.
    explicit CReceipt(qbwin::IDispatch* application) : m_pApplication(application) {}

    // A new head atom for the mail (its subject read now, "<no subject>" when it cannot be);
    // answers the subject read.
    qbwin::HRESULT AddItem(qbwin::IDispatch* mail, std::string_view documentId, std::string_view token);
    // Due that many calendar days after now, at the same local time of day, across daylight
    // saving changes too. False (no due date) when that day cannot be represented.
    bool SetDueDays(int days, std::time_t now);
    // The task of the head atom; displayed when show is set.
    void CreateOutlookItem(int show);
    // Saves the head atom's mail in the saved-copies folder and attaches that copy to the item
    // one past the body text, with the mail's subject as its name.
    qbwin::HRESULT AttachMailCopy(const std::string& subject, qbwin::IDispatch* item, std::size_t bodyLength);

    std::string m_strExtraText;
    int m_bDue = 0;
    std::time_t m_tDue = 0;
    std::list<std::unique_ptr<CReceiptAtom>> m_Atoms;  // the head is made into the task

private:
    void CreateTask(const std::string& receiptSubject, const std::string& subject, const std::string& signers,
                    const CReceiptAtom& atom, int show);
    void AppendRecipientNames(qbwin::IDispatch* mail, qbwin::LPCOLESTR field, std::string& signers);

    qbwin::IDispatch* m_pApplication;
};
