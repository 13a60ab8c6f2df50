// The receipt synchronisation against the mail client and the sandbox, on virtual time:
// which items are loaded from the explorer, what a status check writes into each task, the
// signed copy attached exactly as the service served it and fetched once, and rows that must
// end failed (a refused or forged token, a deleted task, a task that does not take the write).
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "PushPull.h"
#include "Receipt.h"
#include "SyncItem.h"
#include "SyncSource.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/store/dates.h"
#include "peer/signed_copy.h"
#include "service/StatusOps.h"
#include "support/host/host_fixture.h"
#include "support/service_peer.h"
#include "sync_fixture.h"

namespace hosttest {
namespace {

using namespace qbwin;
namespace fs = std::filesystem;

using Rows = std::list<std::unique_ptr<CSyncItem>>;

// The dialog's part of the pump: it only remembers what was listed.
class ListedPump : public CPushPull {
public:
    // Sets by hand what the loading and the operations read from the pump: the MAPI namespace, the
    // credentials and the kind of row. A failure to get the namespace is recorded but does not
    // stop the constructor, so a test would go on with an empty one.
    explicit ListedPump(IDispatch* application) : CPushPull(g_pWebSvrAPI.get())
    {
        Variant mapi = Variant::String("MAPI");
        EXPECT_EQ(CallMethod(application, u"GetNamespace", 1, &mapi.Get(), m_vtNameSpace.Put()), S_OK);
        // The same user and context that Submit files its documents under, so a refusal in these
        // tests comes from the row's identifier or token and not from the login.
        m_Credentials = {svctest::kUser, svctest::kContext};
        m_nKind = kSyncTasks;
    }
    // Returns the index of the new entry, so the first row gets 0. The pointers are borrowed: the
    // Rows list owns the rows, and a pump's listed entries must not be used once that list is
    // gone.
    int AddItem(CSyncItem* row) override
    {
        listed.push_back(row);
        return static_cast<int>(listed.size()) - 1;
    }
    // The operations run stepped by the test itself, not by the pump.
    BOOL OnOpComplete() override { return 1; }
    // Swallowed, so a failed step shows here in the row's status and in what ApplyResult returns.
    void ShowStepError(CWnd&, const std::string&) override {}
    std::vector<CSyncItem*> listed;
};

// Works the rows as the sync dialog does: each task row's status check, then its signed copy
// when the check found the document complete; every exchange stepped on virtual time.
void Work(CPushPull& pump, Rows& rows)
{
    // The whole list is queued before the first exchange, so a row that still reads queued
    // afterwards was passed over by the loop below.
    for (auto& row : rows)
        row->m_nStatus = kSyncQueued;
    for (auto& row : rows) {
        // No operation was made for this row, for example because its token is empty, so there is
        // nothing to step and the row is closed as failed here.
        if (FAILED(pump.MakeStatusOp(*row))) {
            row->m_nStatus = kSyncFailed;
            continue;
        }
        // The returned code is dropped on purpose: ApplyResult leaves the outcome in the row's
        // status, which is what the tests read after the run.
        pump.ApplyResult(*row, svctest::RunStepped(*pump.CurrentOp()).result);
        // Compared with S_OK and not tested with SUCCEEDED, so another success code counts as no
        // download started. A row whose check failed or whose copy is already recorded must end up
        // on that side, as CurrentOp is stepped right after.
        if (pump.StartSignedCopy(*row) == S_OK)
            pump.ApplyResult(*row, svctest::RunStepped(*pump.CurrentOp()).result);
    }
}

// Adds loading through a pump to the fixture; the rows it returns hold their own data and outlive
// the folder's collection, which is released on return.
class Sync : public SyncFixture {
protected:
    // Every receipt of the task folder, as the command loads it with nothing selected.
    Rows LoadFolder(CPushPull& pump)
    {
        // One collection serves both the count and the loading, so the two speak of the same
        // items.
        const ComPtr<IDispatch> items = TaskItems();
        Rows rows;
        pump.LoadItems(items.Get(), Number(Get(items.Get(), "Count")), rows);
        return rows;
    }

};

// Two runs over one folder: the first meets a refused download, a forged token and a task deleted
// under its row, the second shows what is repeated and what is not.
TEST_F(Sync, OneRunOverEveryKindOfReceipt)
{
    const auto refusedFirst = Submit("Refused first", qbpeer::kCompleted);
    const auto completed = Submit("Lease", qbpeer::kCompleted);
    const auto expired = Submit("Expired one");
    const auto pending = Submit("Pending");
    const auto forged = Submit("Forged");
    const auto deleted = Submit("Deleted", qbpeer::kCompleted);
    std::string error;
    ASSERT_TRUE(server_->Documents().SetStatus(expired.id, qbpeer::kExpired, error)) << error;

    // The folder lists the tasks in the order they are made here, and the expected arrays below
    // rely on it: index 0 is the refused copy, 1 the lease, 4 the forged one and 5 the deleted
    // one.
    const ComPtr<IDispatch> tasks[] = {Receipt("Refused first", refusedFirst), Receipt("Lease", completed),
                                       Receipt("Expired one", expired),        Receipt("Pending", pending),
                                       Receipt("Forged", forged),              Receipt("Deleted", deleted)};
    // Changed before the states are taken, so the token compared after the run is the typed one: a
    // sync must not put the right one back.
    ASSERT_EQ(CDispatcher::SetUserProperty(tasks[4].Get(), u"Quillbrook Token", "typed by hand"), S_OK);
    std::vector<TaskState> before;
    for (const auto& task : tasks)
        before.push_back(StateOf(task.Get()));
    // The first download is answered with an error page, which must not become the copy.
    Script(svctest::Answer(500, qbpeer::ScriptedBody::Html, 1, {}, "RetrievePdf"));

    {
        // The pump and its rows live in this block alone, so whatever they hold is released before
        // the tasks and the recorded file path are checked.
        ListedPump pump(App());
        Rows rows = LoadFolder(pump);
        ASSERT_EQ(rows.size(), 6u) << "the folder's other task is no receipt";
        ASSERT_EQ(pump.listed.size(), 6u);
        // Gone for good while the rows were loaded.
        ASSERT_EQ(Invoke(tasks[5].Get(), "Delete", kMethod), S_OK);
        // The first Delete moves the task to the deleted items, the second removes it from there.
        // The row keeps its identifier and token, so its check can still be sent, and it fails
        // when the result has to be written.
        ASSERT_EQ(Invoke(tasks[5].Get(), "Delete", kMethod), S_OK);
        Work(pump, rows);
        EXPECT_EQ(pump.CurrentOp(), nullptr);

        // In the order of the tasks: the first fails on its download although its status was
        // written, the expired and pending ones count as updated, the forged one is refused and
        // the deleted one has no task to write to.
        const int expectStatus[] = {kSyncFailed, kSyncUpdated, kSyncUpdated, kSyncUpdated, kSyncFailed, kSyncFailed};
        int i = 0;
        for (const auto& row : rows) {
            SCOPED_TRACE(row->m_strSubject);
            EXPECT_EQ(row->m_nStatus, expectStatus[i++]);
        }
        EXPECT_EQ(rows.front()->m_strAction, "Task Updated") << "its status was written before the download";
    }

    // Five rows for six tasks: the deleted one is left out because there is nothing more to read
    // from it. The last argument is true for index 1 alone, the one copy that arrived in this run.
    const std::vector<SyncedTask> want = FirstRunTasks();
    for (int i = 0; i < 5; ++i)
        ExpectSynced(StateOf(tasks[i].Get()), want[i], before[i], i == 1);
    // The property records that a copy came and under which path it was downloaded. The file
    // itself is gone by now, so the path is a mark and cannot be opened later.
    const std::string pdf = StateOf(tasks[1].Get()).pdf;
    EXPECT_NE(pdf.find("Signed Copy "), std::string::npos) << pdf;
    EXPECT_FALSE(fs::exists(pdf)) << "the downloaded file went with its operation";
    // Compared byte for byte with what the sandbox builds for this document, so a cut or
    // re-encoded download would show.
    EXPECT_EQ(AttachmentBytes(tasks[1].Get(), "Signed Copy", profile_.path("copy.pdf")), SignedCopy(completed.id));

    // Only the two complete documents whose tasks took the status were fetched.
    const auto downloads = Downloads(Requests());
    // The deleted task's document is complete too, but its status could not be written, so no
    // third download may appear. The order follows the rows.
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_NE(downloads[0].target.find(refusedFirst.id), std::string::npos);
    EXPECT_NE(downloads[1].target.find(completed.id), std::string::npos);
    // The refusal must come before the service counts a check, or the forged token would leave a
    // trace on the document.
    EXPECT_EQ(server_->Documents().Find(forged.id)->statusChecks, 0) << "a forged token is no check";

    // The next run checks every status again but fetches only the copy it could not get.
    server_->ClearRequests();
    {
        ListedPump pump(App());
        Rows rows = LoadFolder(pump);
        ASSERT_EQ(rows.size(), 5u);
        Work(pump, rows);
        // The scripted error is used up, so the first row now succeeds. The lease is complete as
        // well but has its copy recorded, which leaves one download for this run.
        const int expectStatus[] = {kSyncUpdated, kSyncUpdated, kSyncUpdated, kSyncUpdated, kSyncFailed};
        int i = 0;
        for (const auto& row : rows)
            EXPECT_EQ(row->m_nStatus, expectStatus[i++]) << row->m_strSubject;
    }
    const auto again = Downloads(Requests());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0].target.find(refusedFirst.id), std::string::npos);
    EXPECT_EQ(StateOf(tasks[0].Get()).attachments, (std::vector<std::string>{"Refused first", "Signed Copy"}));
    EXPECT_EQ(AttachmentBytes(tasks[0].Get(), "Signed Copy", profile_.path("copy.pdf")), SignedCopy(refusedFirst.id));
    EXPECT_EQ(StateOf(tasks[1].Get()).attachments, (std::vector<std::string>{"Lease", "Signed Copy"}));
    EXPECT_EQ(StateOf(tasks[2].Get()).subject, "Quillbrook(Expired): Expired one") << "marked once";
}

TEST_F(Sync, ATaskThatDoesNotTakeTheResultFailsItsRow)
{
    // Names the member that refuses and whether the run got as far as the download. Save and
    // PercentComplete belong to the status write, so the copy is not asked for; Attachments.Add is
    // reached with the copy already fetched.
    struct Case { const char* kind; const char* member; bool fetched; } cases[] = {
        {"TaskItem", "Save", false},
        {"TaskItem", "PercentComplete", false},
        {"Attachments", "Add", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + "." + c.member);
        const auto document = Submit(c.member, qbpeer::kCompleted);
        const ComPtr<IDispatch> task = Receipt(c.member, document);
        server_->ClearRequests();
        // Set once the receipt exists, so that the refusal falls on the sync and not on making the
        // task.
        host_->session().FailMember(c.kind, c.member, E_ACCESSDENIED);
        {
            ListedPump pump(App());
            Rows rows;
            rows.push_back(std::make_unique<CSyncItem>(kSyncTasks));
            // Read straight from the task instead of through the folder, so the run has exactly
            // one row.
            pump.ReadSyncItem(task.Get(), rows.back().get());
            Work(pump, rows);
            EXPECT_EQ(rows.back()->m_nStatus, kSyncFailed);
        }
        // Taken back before the checks and before the next case, which has to make a receipt of
        // its own with the same members.
        host_->session().FailMember(c.kind, c.member, S_OK);
        EXPECT_EQ(Downloads(Requests()).size(), c.fetched ? 1u : 0u);
        EXPECT_EQ(UserProperty(task.Get(), u"Quillbrook PDF"), "<none>") << "so the next run fetches it";
        // The receipt's original attachment carries the mail's subject, here the member's name; a
        // half-finished copy would stand as a second entry.
        EXPECT_EQ(StateOf(task.Get()).attachments, std::vector<std::string>{c.member});
        ASSERT_EQ(Invoke(task.Get(), "Delete", kMethod), S_OK);
    }
}

TEST_F(Sync, EditedIdentifiersReachTheServiceExactly)
{
    // Holds the characters that XML, a query string and a printf format treat specially, so a
    // missing escape on either path changes the value.
    const std::string id = "id\"<&>'%s ?#";
    // The part %2541 tells how often it was decoded: sent without escaping, it would arrive as
    // %41, and decoded once more as the letter A.
    const std::string token = "a&b=c%2541+/ \"t\"";
    const ComPtr<IDispatch> task = Receipt("Edited", id, token);
    const TaskState before = StateOf(task.Get());

    ListedPump pump(App());
    CSyncItem row(kSyncTasks);
    pump.ReadSyncItem(task.Get(), &row);
    ASSERT_EQ(row.m_strDocumentId, id);
    ASSERT_EQ(row.m_strToken, token);

    // The status check: the values as attributes, refused by the service.
    ASSERT_EQ(pump.MakeStatusOp(row), S_OK);
    EXPECT_TRUE(FAILED(pump.ApplyResult(row, svctest::RunStepped(*pump.CurrentOp()).result)));
    EXPECT_EQ(row.m_nStatus, kSyncFailed);
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    pugi::xml_document request;
    // A raw < or & in an attribute would already make this parse fail, before the values are
    // compared.
    ASSERT_TRUE(request.load_string(requests[0].body.c_str()));
    const pugi::xml_node check = request.select_node("//DocumentStatusCheck").node();
    EXPECT_EQ(check.attribute("Id").value(), id);
    EXPECT_EQ(check.attribute("AuthToken").value(), token);

    // The download: the values as query parameters, refused, and nothing attached.
    server_->ClearRequests();
    // Put back to queued so that the failed status checked below comes from the download and not
    // from the check before it.
    row.m_nStatus = kSyncQueued;
    // Made directly: the refused check did not mark the row complete, so going through
    // StartSignedCopy would not bring the download this part is about.
    ASSERT_EQ(pump.MakePdfOp(row), S_OK);
    EXPECT_TRUE(FAILED(pump.ApplyResult(row, svctest::RunStepped(*pump.CurrentOp()).result)));
    EXPECT_EQ(row.m_nStatus, kSyncFailed);
    requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& target = requests[0].target;
    // Finding the text at position 0 means the target starts with it.
    ASSERT_EQ(target.rfind("/documents/RetrievePdf.aspx?", 0), 0u) << target;
    httplib::Params params;
    httplib::detail::parse_query_text(target.substr(target.find('?') + 1), params);
    // An unescaped & in the token would split it: the part from b= on would become a third
    // parameter, and the count would be 3.
    ASSERT_EQ(params.size(), 2u) << target;
    EXPECT_EQ(params.find("i")->second, id);
    EXPECT_EQ(params.find("a")->second, token);

    const TaskState after = StateOf(task.Get());
    EXPECT_EQ(after.status, before.status);
    EXPECT_EQ(after.subject, before.subject);
    EXPECT_EQ(after.attachments, before.attachments);
    EXPECT_EQ(after.pdf, "<none>");
}

// Drives ApplyStatus without the service, one fresh task for each line of the table, then gives it
// rows it must refuse.
TEST_F(Sync, StatusWrittenIntoTheTask)
{
    const std::string receipt = "Quillbrook Receipt: Lease";
    const std::string marked = "Quillbrook(Expired): Lease";
    // The subject and status given, then what the task and the row show.
    struct Case {
        const char* label;
        std::string subject;
        std::string text;
        // What the service reports; written below is what the task must hold after it, so 250 is
        // expected to become 100.
        int percent;
        LONG status;
        bool complete;
        LONG written;
        // An expired receipt has its prefix exchanged for the marked one, a subject without a
        // prefix gets the mark put in front, and one that already contains the mark stays as it
        // is, so repeated runs do not pile marks up.
        std::string after;
        // Follows the status text and not the percentage; an int because it is compared with the
        // row's own flag.
        int completed;
        const char* pdf = "";  // the row's signed copy from an earlier run
    } cases[] = {
        {"complete", receipt, "Completed", 100, 2, true, 100, receipt, 1},
        {"above 100 is 100", receipt, "Completed", 250, 2, true, 100, receipt, 1},
        {"complete, copy attached before", receipt, "Completed", 100, 2, true, 100, receipt, 1, "/tmp/x.pdf"},
        {"in progress", receipt, "In Progress", 0, 1, false, 0, receipt, 0},
        {"some other status", receipt, "Declined", 40, 1, false, 40, receipt, 0},
        {"expired", receipt, "Expired", 0, 4, false, 0, marked, 0},
        {"expired again", marked, "Expired", 0, 4, false, 0, marked, 0},
        {"marked, prefix kept", receipt + " " + marked, "Expired", 0, 4, false, 0, receipt + " " + marked, 0},
        {"expired without the prefix", "Lease", "Expired", 0, 4, false, 0, marked, 0},
        {"expired in another case", receipt, "expired", 0, 1, false, 0, receipt, 0},
    };
    ListedPump pump(App());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Not saved yet, so it has no EntryID. That makes the EntryID check at the end of the loop
        // proof that ApplyStatus saved the task.
        const ComPtr<IDispatch> task = Object(App(), "CreateItem", {I4(3)});
        ASSERT_EQ(Put(task.Get(), "Subject", Str(c.subject)), S_OK);
        CSyncItem row(kSyncTasks);
        // ApplyStatus refuses a row without a document identifier, as the checks after the loop
        // show.
        row.m_strDocumentId = "D1";
        row.m_strToken = "T1";
        row.m_strPdfPath = c.pdf;
        CEnvStat status;
        status.StatusText = c.text;
        status.PercentComplete = c.percent;
        // The task is handed over directly, so the row needs no EntryID; with a null task it is
        // looked up by that identifier instead.
        ASSERT_EQ(pump.ApplyStatus(task.Get(), &row, &status), S_OK);
        EXPECT_EQ(Number(Get(task.Get(), "Status")), c.status);
        EXPECT_EQ(Get(task.Get(), "Complete").Get().boolVal != 0, c.complete);
        EXPECT_EQ(Number(Get(task.Get(), "PercentComplete")), c.written);
        EXPECT_EQ(Text(Get(task.Get(), "Subject")), c.after);
        EXPECT_EQ(row.m_bCompleted, c.completed);
        // Complete alone is not enough: the case with a path from an earlier run has the flag set
        // and still wants no copy.
        EXPECT_EQ(row.WantsSignedCopy(), c.completed == 1 && !*c.pdf);
        EXPECT_FALSE(Text(Get(task.Get(), "EntryID")).empty()) << "saved";
        Invoke(task.Get(), "Delete", kMethod);
    }

    // One lack is mended at a time from here on, so each call gets one step further: first the
    // document identifier is missing, then the EntryID, then the task that the EntryID should
    // name.
    CSyncItem noId(kSyncTasks);
    CEnvStat status;
    EXPECT_EQ(pump.ApplyStatus(nullptr, nullptr, &status), E_INVALIDARG);
    EXPECT_EQ(pump.ApplyStatus(nullptr, &noId, &status), E_INVALIDARG);
    noId.m_strDocumentId = "D1";
    EXPECT_EQ(pump.ApplyStatus(nullptr, &noId, &status), E_INVALIDARG) << "no EntryID to look it up by";
    EXPECT_EQ(pump.AttachSignedPdf(&noId, nullptr, nullptr), E_INVALIDARG);
    noId.m_strEntryId = "00000000DEADBEEF";
    // Here the lookup itself fails, so the check accepts whichever failure code it gives.
    EXPECT_TRUE(FAILED(pump.ApplyStatus(nullptr, &noId, &status)));
    noId.m_strToken.clear();
    EXPECT_EQ(pump.MakeStatusOp(noId), E_INVALIDARG);
    EXPECT_EQ(pump.MakePdfOp(noId), E_INVALIDARG);
    // Refused calls must leave no operation behind, or a caller would step one that belongs to no
    // valid row.
    EXPECT_EQ(pump.CurrentOp(), nullptr);
}

TEST_F(Sync, RowsReadFromTasksAndContacts)
{
    ListedPump pump(App());
    const ComPtr<IDispatch> task = Receipt("Lease", "D1", "T1");
    CSyncItem row(kSyncTasks);
    EXPECT_EQ(row.m_nStatus, kSyncNotHandled);
    EXPECT_EQ(row.m_strAction, "Computing...");
    pump.ReadSyncItem(task.Get(), &row);
    EXPECT_EQ(row.m_strSubject, "Quillbrook Receipt: Lease");
    EXPECT_EQ(row.m_strDocumentId, "D1");
    EXPECT_EQ(row.m_strToken, "T1");
    EXPECT_EQ(row.m_strPdfPath, "");
    EXPECT_EQ(row.m_strEntryId, Text(Get(task.Get(), "EntryID")));
    const std::string due = qbhost::DateToText(Get(task.Get(), "DueDate").Get().date);  // YYYY-MM-DD
    // The host's text is cut by position: 2031-04-09 gives 04, 09 and 2031, so the row must read
    // 04/09/2031, with the zeros kept.
    EXPECT_EQ(row.m_strDueDate, due.substr(5, 2) + "/" + due.substr(8, 2) + "/" + due.substr(0, 4));

    // Outlook's date for "no due date" shows as none.
    ASSERT_EQ(Put(task.Get(), "DueDate", Variant::Date(qbhost::NoDate())), S_OK);
    CSyncItem undated(kSyncTasks);
    pump.ReadSyncItem(task.Get(), &undated);
    EXPECT_EQ(undated.m_strDueDate, "");

    const ComPtr<IDispatch> contact = Object(App(), "CreateItem", {I4(2)});
    ASSERT_EQ(Put(contact.Get(), "FullName", Str("Dana Whitfield")), S_OK);
    ASSERT_EQ(Put(contact.Get(), "Email1Address", Str("dana@example.test")), S_OK);
    ASSERT_EQ(CDispatcher::SetUserProperty(contact.Get(), u"Quillbrook Token", "T2"), S_OK);
    CSyncItem person(kSyncContacts);
    pump.ReadSyncItem(contact.Get(), &person);
    EXPECT_EQ(person.m_strName, "Dana Whitfield");
    EXPECT_EQ(person.m_strEmail, "dana@example.test");
    // The subject belongs to task rows; a contact is shown by name and address.
    EXPECT_EQ(person.m_strSubject, "");
    EXPECT_TRUE(person.IsReceipt()) << "a contact needs only its token";
    CSyncItem tokenOnly(kSyncTasks);
    tokenOnly.m_strToken = "T";
    EXPECT_FALSE(tokenOnly.IsReceipt()) << "a task needs its document identifier too";
}

TEST_F(Sync, WhatTheCommandLoads)
{
    const ComPtr<IDispatch> a = Receipt("A", "D1", "T1");
    const ComPtr<IDispatch> b = Receipt("B", "D2", "T2");
    const ComPtr<IDispatch> c = Receipt("C", "D3", "T3");
    // Goes the command's way, from the explorer to the source to the rows, with a new pump each
    // time. The count is that of the items offered, before the ones that are no receipts are
    // dropped.
    const auto load = [&](int wantCount) {
        CSyncSource source;
        EXPECT_EQ(ReadSyncSource(App(), source), S_OK);
        EXPECT_EQ(source.kind, kSyncTasks);
        EXPECT_EQ(source.count, wantCount);
        ListedPump pump(App());
        Rows rows;
        pump.LoadItems(CDispatcher::ObjectIn(source.selection.Get()), source.count, rows);
        std::vector<std::string> ids;
        for (const auto& row : rows)
            ids.push_back(row->m_strDocumentId);
        return ids;
    };

    ASSERT_TRUE(Explorer().SwitchTo("Tasks"));
    // Four items are offered, the three receipts and the folder's other task, and three become
    // rows.
    EXPECT_EQ(load(4), (std::vector<std::string>{"D1", "D2", "D3"})) << "the whole folder, but only receipts";
    // Picked against the folder's order, so a load that sorted or walked the folder would give D1
    // first.
    Explorer().Select({RecordOf(c.Get()), RecordOf(a.Get())});
    EXPECT_EQ(load(2), (std::vector<std::string>{"D3", "D1"})) << "the selection, in its order";

    ASSERT_TRUE(Explorer().SwitchTo("Contacts"));
    // Unlike the task folder, contacts with no selection do not fall back to the whole folder: the
    // call succeeds with a count of 0 and an empty variant.
    CSyncSource contacts;
    EXPECT_EQ(ReadSyncSource(App(), contacts), S_OK);
    EXPECT_EQ(contacts.kind, kSyncContacts);
    EXPECT_EQ(contacts.count, 0);
    EXPECT_EQ(contacts.selection.Type(), VT_EMPTY) << "nothing selected: nothing to load";

    for (const char* folder : {"Inbox", "Drafts"}) {
        ASSERT_TRUE(Explorer().SwitchTo(folder));
        CSyncSource mail;
        EXPECT_EQ(ReadSyncSource(App(), mail), E_INVALIDARG) << folder;
    }
    EXPECT_FALSE(IsOutlookOffline(App()));
}

TEST_F(Sync, OfflineAndNoExplorer)
{
    // The host from SetUp is shut down and checked here, because TearDown will see its replacement
    // only.
    host_->Quit();
    EXPECT_EQ(host_->LiveObjects(), 0);
    qbhost::HostOptions options;
    options.offline = true;
    options.explorer = false;
    // The new host is constructed before the assignment destroys the old one, so the old one has
    // to be shut down by now.
    host_ = std::make_unique<qbhost::Host>(options);
    ASSERT_EQ(host_->Start(), S_OK);
    EXPECT_TRUE(IsOutlookOffline(App()));
    CSyncSource source;
    // With no explorer there is no current folder or selection to read, which must come back as a
    // failure and not as an empty source.
    EXPECT_TRUE(FAILED(ReadSyncSource(App(), source)));
}

}  // namespace
}  // namespace hosttest
