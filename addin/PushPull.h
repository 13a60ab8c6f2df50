// CPushPull: the part of the sync dialog that talks to Outlook and the service for one row
// at a time. It reads an Outlook item into a row, makes the row's status check or signed-copy
// download the current operation, and writes a finished operation's result into the row's
// task: the status into Complete, PercentComplete, Status (and the subject of an expired
// one), the signed copy as an attachment recorded in the user property "Quillbrook PDF".
//
// The sync dialog derives from it: the operation pump runs each row's operation step by step
// (its run serial keeps a finished row's late steps from driving the next row), the dialog
// lists the rows (AddItem) and, between rows, calls ApplyResult and StartSignedCopy. A row
// counts as updated only when its operation succeeded and its task took the result.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "PumpOp.h"
#include "SyncItem.h"
#include "automation/Dispatcher.h"
#include "qbwin/variant.h"
#include "service/Credentials.h"

class CEnvStat;
class OpReqPDF;

inline constexpr const char* kSignedCopyName = "Signed Copy";

class CPushPull : public CPumpOp, public CDispatcher {
public:
    explicit CPushPull(CWebSvrAPI* api = nullptr) : CPumpOp(api) {}
    ~CPushPull() override;

    // Lists the row; answers the index of its list row.
    virtual int AddItem(CSyncItem* row) = 0;

    // Items 1..count of the collection, each read into a row of the pump's kind; the receipt
    // rows are appended to rows and listed, the others dropped. Answers how many were kept.
    int LoadItems(qbwin::IDispatch* collection, int count, std::list<std::unique_ptr<CSyncItem>>& rows);
    // A member that cannot be read leaves its field as it was.
    void ReadSyncItem(qbwin::IDispatch* item, CSyncItem* row);

    // The row's operation as the pump's current one. E_INVALIDARG without identifier or
    // token; then no operation is made.
    qbwin::HRESULT MakeStatusOp(CSyncItem& row);
    qbwin::HRESULT MakePdfOp(CSyncItem& row);
    // Releases the current operation's request and deletes the operation.
    void DropOp();

    // Without a task, the row's task is looked up by its EntryID. Every member is written
    // even when one fails; the task is saved at the end, and the first failure is the result.
    qbwin::HRESULT ApplyStatus(qbwin::IDispatch* task, CSyncItem* row, const CEnvStat* status);
    qbwin::HRESULT AttachSignedPdf(CSyncItem* row, qbwin::IDispatch* task, const OpReqPDF* op);

    // After the current operation's last step (opResult as RunStep answered it): writes its
    // result into the row's task, drops the operation and marks the row updated, or failed
    // when the exchange or the write failed. A row without operation counts as updated; a
    // row already failed stays failed. Answers the failure, if any.
    qbwin::HRESULT ApplyResult(CSyncItem& row, int opResult);
    // The row's signed-copy download as the current operation, when the status check just
    // found the document complete and the row has no copy yet: S_OK when made, S_FALSE when
    // there is nothing to fetch; a download that cannot be made fails the row.
    qbwin::HRESULT StartSignedCopy(CSyncItem& row);

    CCredentials m_Credentials;
    qbwin::Variant m_vtNameSpace;
    qbwin::Variant m_vtFolder;
    qbwin::Variant m_vtItems;
    qbwin::Variant m_vtItem;  // the item last looked up by EntryID
    int m_nTotal = 0;
    int m_nCurrent = 0;
    int m_nKind = kSyncContacts;

private:
    qbwin::HRESULT LookUpItem(const CSyncItem& row, qbwin::IDispatch*& item);
    qbwin::HRESULT ApplyOp(CSyncItem& row);
};

// Attaches the file by value at the end of the item's body under that name.
qbwin::HRESULT AddAttachment(qbwin::IDispatch* item, const std::string& path, const std::string& displayName);
