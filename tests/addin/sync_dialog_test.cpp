// The sync command end to end in the mail client against the sandbox, on virtual time, its
// dialog read and driven through the automation interface: what each row and task ends as,
// what the person saw, when the dialog closes by itself, what it loads, and the runs that
// never open it (another folder, offline, a cancelled logon, a command already running).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CommandGuard.h"
#include "ProtocolUI.h"
#include "SyncBtn.h"
#include "qbwin/clock.h"
#include "qbwin/profile.h"
#include "service/StatusOps.h"
#include "settings/Config.h"
#include "support/ui_fixture.h"
#include "sync_fixture.h"
#include "sync_screen.h"

namespace hosttest {
namespace {

using namespace qbwin;
using synctest::SyncScreen;

const std::string kPrefix = "Quillbrook Receipt: ";

std::string UpdatedText(const std::string& subject) { return "Updated \"" + kPrefix + subject + "\""; }
std::string FailedText(const std::string& subject) { return "Failed to sync \"" + kPrefix + subject + "\""; }

bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The CheckStatus requests' document identifiers, in the order they were sent.
std::vector<std::string> CheckedIds(const std::vector<qbpeer::RecordedRequest>& requests)
{
    std::vector<std::string> ids;
    for (const auto& r : requests) {
        const std::size_t at = r.body.find(" Id=\"");
        if (r.target.find("CheckStatus") != std::string::npos && at != std::string::npos)
            ids.push_back(r.body.substr(at + 5, r.body.find('"', at + 5) - at - 5));
    }
    return ids;
}

class SyncDialog : public SyncFixture {
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        CConfig().SetCredentials({svctest::kUser, svctest::kContext});
        ASSERT_TRUE(Explorer().SwitchTo("Tasks"));
    }

    void TearDown() override
    {
        // The logon object holds the client's Application; the add-in lets it go at shut-down.
        g_pProtocol.reset();
        SyncFixture::TearDown();
    }

    // The peer served again after a stop, with its documents, on a new port.
    void RestartPeer()
    {
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
        connectTo_.reset();
        connectTo_ = std::make_unique<qbtest::ScopedEnv>(
            "QB_CONNECT_TO", std::string(svctest::kHost) + ":80:127.0.0.1:" + std::to_string(server_->Port()));
    }

    static std::vector<std::vector<std::string>> Rows(const SyncScreen& screen) { return screen.last.cells; }

    VirtualClock clock_;
    ScopedClock useClock_{clock_};
};

TEST_F(SyncDialog, ARunOverEveryKindOfReceiptThenTheNext)
{
    const auto refused = Submit("Refused first", qbpeer::kCompleted);
    const auto lease = Submit("Lease", qbpeer::kCompleted);
    const auto expired = Submit("Expired one", qbpeer::kInProgress, "2001-01-31");
    const auto pending = Submit("Pending");
    const auto forged = Submit("Forged");
    const auto deleted = Submit("Deleted", qbpeer::kCompleted);
    const auto unreached = Submit("Unreached");
    const auto never = Submit("Never reached");
    const std::pair<const char*, const qbpeer::DocumentRecord*> order[] = {
        {"Refused first", &refused}, {"Lease", &lease},         {"Expired one", &expired},
        {"Pending", &pending},       {"Forged", &forged},       {"Deleted", &deleted},
        {"Unreached", &unreached},   {"Never reached", &never}};
    // The list shows the folder's last item first, and the run works down the list.
    ComPtr<IDispatch> tasks[8];
    for (int i = 7; i >= 0; --i)
        tasks[i] = Receipt(order[i].first, *order[i].second);
    ASSERT_EQ(CDispatcher::SetUserProperty(tasks[4].Get(), u"Quillbrook Token", "typed by hand"), S_OK);
    std::vector<TaskState> before;
    for (const auto& task : tasks)
        before.push_back(StateOf(task.Get()));
    const std::string dueText = before[0].dueDate.substr(5, 2) + "/" + before[0].dueDate.substr(8, 2) + "/" +
                                before[0].dueDate.substr(0, 4);
    // The first download is answered with an error page, which must not become the copy.
    Script(svctest::Answer(500, qbpeer::ScriptedBody::Html, 1, {}, "RetrievePdf"));

    SyncScreen screen;
    bool stopped = false;
    screen.onStatus = [&](HWND, const std::string& status) {
        // Gone for good once the run has started.
        if (status == "Synchronization in progress...") {
            ASSERT_EQ(Invoke(tasks[5].Get(), "Delete", kMethod), S_OK);
            ASSERT_EQ(Invoke(tasks[5].Get(), "Delete", kMethod), S_OK);
        }
        if (status == FailedText("Deleted") && !stopped) {
            stopped = true;
            server_->Stop();
        }
    };
    ASSERT_EQ(SyncReceipts(App()), S_OK);
    ASSERT_TRUE(stopped);

    // What the person saw: the run's rows one by one, then why it stopped.
    EXPECT_EQ(screen.opened, std::vector<int>{int(IDD_SYNC)}) << "no notice, no login";
    EXPECT_EQ(screen.statuses.front(), "Synchronization in progress...");
    EXPECT_EQ(screen.Outcomes(),
              (std::vector<std::string>{UpdatedText("Refused first"), FailedText("Refused first"), UpdatedText("Lease"),
                                        UpdatedText("Lease"), UpdatedText("Expired one"), UpdatedText("Pending"),
                                        FailedText("Forged"), FailedText("Deleted"), kConnectionFailedText}));
    for (const char* caption : {"Preparing Data", "Requesting Status", "Requesting Document", "Receiving Response"})
        EXPECT_TRUE(Contains(screen.statuses, caption)) << caption;
    EXPECT_EQ(screen.last.status, kConnectionFailedText) << "the failure stays in view";
    EXPECT_EQ(screen.last.cancel, "Close");
    EXPECT_FALSE(screen.first.listVisible) << "opened collapsed";
    EXPECT_TRUE(screen.last.listVisible) << "a failure shows the rows";
    EXPECT_GT(screen.last.height, screen.first.height);
    EXPECT_EQ(screen.last.high, 8) << "one step per row";
    EXPECT_EQ(screen.last.position, 6) << "stopped at its seventh row";
    const std::vector<std::vector<std::string>> rows = {
        {"Task Updated", kPrefix + "Refused first", dueText}, {"Task Updated", kPrefix + "Lease", dueText},
        {"Task Updated", kPrefix + "Expired one", dueText},   {"Task Updated", kPrefix + "Pending", dueText},
        {"Update Outlook", kPrefix + "Forged", dueText},      {"Update Outlook", kPrefix + "Deleted", dueText},
        {"Update Outlook", kPrefix + "Unreached", dueText},  {"Update Outlook", kPrefix + "Never reached", dueText}};
    EXPECT_EQ(Rows(screen), rows) << "each subject as it was read when its row was made";
    EXPECT_EQ(screen.last.images, (std::vector<int>{kSyncFailed, kSyncUpdated, kSyncUpdated, kSyncUpdated, kSyncFailed,
                                                    kSyncFailed, kSyncFailed, kSyncQueued}));
    DWORD syncSize = 7;
    EXPECT_EQ(CConfig().GetDword(kSyncSizeSetting, syncSize), S_OK);
    EXPECT_EQ(syncSize, 1u) << "the dialog showing its rows by itself is no choice of the person's";

    // Each task as the run left it: the rows after the first five (the task deleted meanwhile
    // aside) were never reached or failed, and stay as they were.
    const std::vector<SyncedTask> want = FirstRunTasks();
    for (int i = 0; i < 8; ++i) {
        if (i == 5)
            continue;
        const TaskState& b = before[i];
        ExpectSynced(StateOf(tasks[i].Get()),
                     i < 5 ? want[i] : SyncedTask{b.status, b.complete, b.percent, b.subject, b.attachments}, b, i == 1);
    }
    EXPECT_EQ(AttachmentBytes(tasks[1].Get(), "Signed Copy", profile_.path("copy.pdf")), SignedCopy(lease.id));
    EXPECT_EQ(server_->Documents().Find(never.id)->statusChecks, 0);

    // The next run: the peer back, every status checked again, only the missing copy fetched;
    // a row still failing keeps the dialog open.
    RestartPeer();
    server_->ClearRequests();
    SyncScreen again;
    ASSERT_EQ(SyncReceipts(App()), S_OK);
    EXPECT_EQ(again.Outcomes(),
              (std::vector<std::string>{UpdatedText("Refused first"), UpdatedText("Refused first"), UpdatedText("Lease"),
                                        "Updated \"Quillbrook(Expired): Expired one\"", UpdatedText("Pending"),
                                        FailedText("Forged"), UpdatedText("Unreached"), UpdatedText("Never reached")}));
    EXPECT_EQ(again.last.status, "Synchronization is Complete");
    EXPECT_TRUE(again.clickedClose) << "a failed row keeps the dialog open";
    EXPECT_EQ(again.last.images, (std::vector<int>{kSyncUpdated, kSyncUpdated, kSyncUpdated, kSyncUpdated, kSyncFailed,
                                                   kSyncUpdated, kSyncUpdated}));
    EXPECT_EQ(again.last.position, 7);
    const auto downloads = Downloads(Requests());
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_NE(downloads[0].target.find(refused.id), std::string::npos);
    EXPECT_EQ(StateOf(tasks[0].Get()).attachments, (std::vector<std::string>{"Refused first", "Signed Copy"}));
    EXPECT_EQ(AttachmentBytes(tasks[0].Get(), "Signed Copy", profile_.path("copy.pdf")), SignedCopy(refused.id));
    EXPECT_EQ(StateOf(tasks[1].Get()).attachments, (std::vector<std::string>{"Lease", "Signed Copy"}));
    EXPECT_EQ(StateOf(tasks[2].Get()).subject, "Quillbrook(Expired): Expired one") << "marked once";
}


// The expander's state comes from "SyncSize" (1 or anything but 0: collapsed) and goes back
// there as the person left it; a collapsed dialog closes by itself only after a clean run.
TEST_F(SyncDialog, ClosesByItselfOnlyAfterACleanCollapsedRun)
{
    struct Case {
        const char* label;
        std::optional<DWORD> stored;
        int receipts;           // pending receipts, all fine
        bool forged;            // and one the service refuses
        bool pressDetails;      // during the run
        bool opensExpanded;
        bool closesItself;
        DWORD storedAfter;
    } cases[] = {
        {"absent", std::nullopt, 2, false, false, false, true, 1},
        {"collapsed", 1u, 2, false, false, false, true, 1},
        {"another value", 7u, 2, false, false, false, true, 1},
        {"expanded", 0u, 2, false, false, true, false, 0},
        {"a failed row", 1u, 2, true, false, false, false, 1},
        {"expanded by the person", 1u, 2, false, true, false, false, 0},
        {"collapsed by the person", 0u, 2, false, true, true, true, 1},
        {"no row at all", 1u, 0, false, false, false, false, 1},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DWORD stored = 0;
        if (c.stored)
            CConfig().SetDword(kSyncSizeSetting, *c.stored);
        else
            ASSERT_TRUE(FAILED(CConfig().GetDword(kSyncSizeSetting, stored))) << "the first case runs without it";
        std::vector<std::shared_ptr<qbhost::ItemRecord>> selection;
        for (int i = 0; i < c.receipts; ++i) {
            const std::string name = "Clean " + std::to_string(++made);
            selection.push_back(RecordOf(Receipt(name, Submit(name)).Get()));
        }
        if (c.forged)
            selection.push_back(RecordOf(Receipt("Forged", "no such document", "no such token").Get()));
        if (selection.empty()) {  // a task that is no receipt
            const ComPtr<IDispatch> task = Object(App(), "CreateItem", {I4(3)});
            ASSERT_EQ(Invoke(task.Get(), "Save", kMethod), S_OK);
            selection.push_back(RecordOf(task.Get()));
        }
        Explorer().Select(selection);

        SyncScreen screen;
        screen.onStatus = [&](HWND dialog, const std::string& status) {
            if (c.pressDetails && status == "Synchronization in progress...") {
                EXPECT_TRUE(qbtest::Step(Click(dialog, IDC_SYNC_DETAILS)));
            }
        };
        ASSERT_EQ(SyncReceipts(App()), S_OK);
        EXPECT_EQ(screen.first.listVisible, c.opensExpanded);
        EXPECT_EQ(screen.first.details, c.opensExpanded ? "<< Details" : "Details >>");
        EXPECT_EQ(screen.ClosedByItself(), c.closesItself);
        if (!c.closesItself) {
            EXPECT_EQ(screen.last.status, "Synchronization is Complete");
            EXPECT_EQ(screen.last.cancel, "Close");
            EXPECT_EQ(screen.last.listVisible, c.opensExpanded != c.pressDetails || c.forged);
        }
        if (c.receipts == 0) {
            EXPECT_TRUE(screen.last.cells.empty());
            EXPECT_EQ(screen.last.position, 100);
            EXPECT_EQ(screen.last.high, 100);
        }
        DWORD after = 9;
        EXPECT_EQ(CConfig().GetDword(kSyncSizeSetting, after), S_OK);
        EXPECT_EQ(after, c.storedAfter);
    }
}

// From a task folder the selection, or every receipt of the folder when nothing is selected;
// the list shows the last loaded first and the run works down it. A contacts folder loads
// nothing without a selection, and its rows have nothing to ask the service.
TEST_F(SyncDialog, WhatTheCommandLoadsAndTheOrderItIsWorkedIn)
{
    const auto a = Submit("A"), b = Submit("B"), c = Submit("C");
    const ComPtr<IDispatch> taskA = Receipt("A", a), taskB = Receipt("B", b), taskC = Receipt("C", c);
    const auto subjects = [](const SyncScreen& screen) {
        std::vector<std::string> out;
        for (const auto& row : screen.last.cells)
            out.push_back(row[1]);
        return out;
    };
    {
        SyncScreen screen;
        ASSERT_EQ(SyncReceipts(App()), S_OK);
        EXPECT_EQ(subjects(screen), (std::vector<std::string>{kPrefix + "C", kPrefix + "B", kPrefix + "A"}))
            << "the folder's other tasks are no receipts";
        EXPECT_EQ(CheckedIds(Requests()), (std::vector<std::string>{c.id, b.id, a.id}));
        EXPECT_TRUE(screen.ClosedByItself());
    }
    server_->ClearRequests();
    Explorer().Select({RecordOf(taskC.Get()), RecordOf(taskA.Get())});
    {
        SyncScreen screen;
        ASSERT_EQ(SyncReceipts(App()), S_OK);
        EXPECT_EQ(subjects(screen), (std::vector<std::string>{kPrefix + "A", kPrefix + "C"}));
        EXPECT_EQ(CheckedIds(Requests()), (std::vector<std::string>{a.id, c.id}));
    }

    server_->ClearRequests();
    ASSERT_TRUE(Explorer().SwitchTo("Contacts"));
    {
        SyncScreen screen;
        ASSERT_EQ(SyncReceipts(App()), S_OK);
        EXPECT_TRUE(screen.last.cells.empty()) << "nothing selected: nothing loaded";
        EXPECT_EQ(screen.last.status, "Synchronization is Complete");
        EXPECT_TRUE(screen.clickedClose) << "an empty run stays open";
    }
    const ComPtr<IDispatch> contact = Object(App(), "CreateItem", {I4(2)});
    ASSERT_EQ(Put(contact.Get(), "FullName", Str("Dana Whitfield")), S_OK);
    ASSERT_EQ(Put(contact.Get(), "Email1Address", Str("dana@example.test")), S_OK);
    ASSERT_EQ(CDispatcher::SetUserProperty(contact.Get(), u"Quillbrook Token", "T2"), S_OK);
    Explorer().Select({RecordOf(contact.Get())});
    {
        SyncScreen screen;
        ASSERT_EQ(SyncReceipts(App()), S_OK);
        EXPECT_EQ(screen.last.cells, (std::vector<std::vector<std::string>>{
                                         {"Computing...", "Dana Whitfield", "dana@example.test"}}));
        EXPECT_EQ(screen.last.images, std::vector<int>{kSyncUpdated});
        EXPECT_TRUE(Contains(screen.statuses, "Updated \"Dana Whitfield\""));
    }
    EXPECT_TRUE(CheckedIds(Requests()).empty()) << "a contact row asks the service nothing";
}

// The runs that never open the sync dialog, each saying what it must and asking nothing.
TEST_F(SyncDialog, RunsThatNeverOpenTheDialog)
{
    {
        SCOPED_TRACE("a mail folder");
        ASSERT_TRUE(Explorer().SwitchTo("Inbox"));
        SyncScreen screen;
        EXPECT_EQ(SyncReceipts(App()), E_INVALIDARG);
        EXPECT_TRUE(screen.opened.empty()) << "nothing is shown";
        ASSERT_TRUE(Explorer().SwitchTo("Tasks"));
    }
    {
        SCOPED_TRACE("a logon the person cancelled");
        CConfig().SetCredentials({"nobody", "nothing"});
        SyncScreen screen;
        EXPECT_EQ(SyncReceipts(App()), kLogonCancelled);
        EXPECT_EQ(screen.opened, std::vector<int>{int(IDD_LOGIN)});
        CConfig().SetCredentials({svctest::kUser, svctest::kContext});
    }
    {
        SCOPED_TRACE("a command already running");
        const CCommandGuard running;
        CSyncBtn button;
        button.SetApplication(App());
        SyncScreen screen;
        EXPECT_FALSE(button.CanExecute());
        EXPECT_EQ(button.Execute(), S_OK);
        EXPECT_TRUE(screen.opened.empty());
    }
    EXPECT_TRUE(CheckedIds(Requests()).empty());
    server_->ClearRequests();
    {
        SCOPED_TRACE("offline");
        host_->Quit();
        qbhost::HostOptions options;
        options.offline = true;
        host_ = std::make_unique<qbhost::Host>(options);
        ASSERT_EQ(host_->Start(), S_OK);
        CSyncBtn button;
        button.SetApplication(App());
        SyncScreen screen;
        EXPECT_EQ(button.Execute(), S_OK);
        EXPECT_EQ(screen.opened, std::vector<int>{int(IDD_ERROR)});
        EXPECT_EQ(screen.notices,
                  std::vector<std::string>{"This Quillbrook capability is not available when Outlook is in offline mode."});
    }
    EXPECT_TRUE(Requests().empty()) << "no logon either";
}

// A finished row's operation may still have step messages on their way; they must not drive
// the next row's run.
TEST_F(SyncDialog, LateStepsOfAFinishedRowAreDropped)
{
    const auto first = Submit("First"), second = Submit("Second");
    Receipt("Second", second);
    Receipt("First", first);
    SyncScreen screen;
    LPARAM firstRun = 0;
    bool replayed = false;
    screen.onMessage = [&](HWND, UINT message, WPARAM, LPARAM lParam) {
        if (message == kPumpStepMessage && !firstRun)
            firstRun = lParam;
    };
    screen.onStatus = [&](HWND dialog, const std::string& status) {
        // The second row's check is under way: its first row's steps arrive once more.
        if (status == "Preparing Data" && Contains(screen.statuses, UpdatedText("First")) && !replayed) {
            replayed = true;
            for (WPARAM step : {5u, 4u, 3u, 2u})
                PostMessage(dialog, kPumpStepMessage, step, firstRun);
        }
    };
    ASSERT_EQ(SyncReceipts(App()), S_OK);
    ASSERT_NE(firstRun, 0);
    ASSERT_TRUE(replayed);
    EXPECT_EQ(screen.Outcomes(), (std::vector<std::string>{UpdatedText("First"), UpdatedText("Second")}));
    EXPECT_EQ(CheckedIds(Requests()), (std::vector<std::string>{first.id, second.id}));
    EXPECT_TRUE(screen.ClosedByItself());
}

// An answer the service refuses for one row (here a signed copy answered "not found") fails
// that row only: the run goes on with the next, and the dialog stays open to show it.
TEST_F(SyncDialog, ARefusedAnswerFailsOnlyItsRow)
{
    const auto second = Submit("Second", qbpeer::kCompleted), first = Submit("First", qbpeer::kCompleted);
    const ComPtr<IDispatch> secondTask = Receipt("Second", second);
    const ComPtr<IDispatch> firstTask = Receipt("First", first);
    Script(svctest::Answer(404, qbpeer::ScriptedBody::Html, 1, {}, "RetrievePdf"));
    SyncScreen screen;
    ASSERT_EQ(SyncReceipts(App()), S_OK);
    EXPECT_EQ(screen.Outcomes(), (std::vector<std::string>{UpdatedText("First"), FailedText("First"),
                                                           UpdatedText("Second"), UpdatedText("Second")}));
    EXPECT_EQ(screen.last.images, (std::vector<int>{kSyncFailed, kSyncUpdated}));
    EXPECT_TRUE(screen.last.listVisible);
    EXPECT_EQ(StateOf(firstTask.Get()).pdf, "<none>");
    EXPECT_EQ(StateOf(secondTask.Get()).attachments, (std::vector<std::string>{"Second", "Signed Copy"}));
}

// Cancel at any moment ends the dialog; the download under way goes with it and leaves no
// file behind, and the task stays as it was.
TEST_F(SyncDialog, CancelDuringADownloadLeavesNothingBehind)
{
    const auto document = Submit("Lease", qbpeer::kCompleted);
    const ComPtr<IDispatch> task = Receipt("Lease", document);
    SyncScreen screen;
    screen.closeWhenOver = false;
    screen.onStatus = [&](HWND dialog, const std::string& status) {
        if (status == "Receiving Response" && Contains(screen.statuses, "Requesting Document")) {
            EXPECT_TRUE(qbtest::Step(Click(dialog, IDCANCEL)));
        }
    };
    ASSERT_EQ(SyncReceipts(App()), S_OK);
    EXPECT_EQ(screen.last.cancel, "Cancel");
    EXPECT_EQ(Downloads(Requests()).size(), 1u);
    const TaskState after = StateOf(task.Get());
    EXPECT_EQ(after.attachments, std::vector<std::string>{"Lease"});
    EXPECT_EQ(after.pdf, "<none>");
    EXPECT_EQ(after.status, 2) << "the status check before it was written";
    for (const auto& entry : std::filesystem::directory_iterator(profile::TempDir()))
        ADD_FAILURE() << "left behind: " << entry.path();
}

}  // namespace
}  // namespace hosttest
