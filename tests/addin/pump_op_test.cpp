// The operation pump in a dialog's status bar, against the sandbox on virtual time: a real
// template listing stepped to its end, failures shown once with the run left idle (also when
// the notice's own loop drops the operation), and the step messages that must not drive a
// run: stale ones of a replaced operation, doubled ones, and a second start while one runs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PumpOp.h"
#include "service/StepCaptions.h"
#include "service/TemplateOps.h"
#include "service/WebSvrAPI.h"
#include "support/service_peer.h"
#include "support/ui_fixture.h"

namespace {

using namespace qbwin;

const char* const kDialog = "DIALOG 0, 0, 200, 100\nSTYLE WS_POPUP\nCAPTION \"Pump\"";

// What the status bar showed after a step message changed it.
struct Shown {
    int step;
    std::string text;
    int position;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << "{" << s.step << ", \"" << s.text << "\", " << s.position << "}";
}

// An owner as the login dialog and the wizard are: the pump's handlers wired to its messages.
class PumpDialog : public CDialog, public CPumpOp {
public:
    explicit PumpDialog(BOOL endDialog = 0, const char* source = kDialog)
        : CDialog(qbtest::Template(source)), CPumpOp(g_pWebSvrAPI.get()), endDialog_(endDialog)
    {
        MapMessage(kPumpStepMessage, &PumpDialog::OnStep);
    }

    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        EXPECT_TRUE(CreateStatusBar(*this));
        if (onInit)
            onInit(*this);
        return true;
    }

    LRESULT OnStep(WPARAM wParam, LPARAM lParam)
    {
        lastSerial = lParam;
        last_ = {wParam, lParam};
        const LRESULT result = OnStepMessage(*this, wParam, lParam, endDialog_);
        const Shown now{m_nStep, m_StatusBar.GetPaneText(1), m_Progress.GetPos()};
        if (shown.empty() || !(shown.back() == now))
            shown.push_back(now);
        return result;
    }

    void OnTimer(UINT_PTR id) override
    {
        ++ticks;
        CPumpOp::OnTimer(*this);
        // A copy of the step message that armed this tick, arriving after the tick.
        if (doubleEach)
            PostMessage(kPumpStepMessage, last_.first, last_.second);
        CDialog::OnTimer(id);
    }

    BOOL OnOpComplete() override
    {
        completed.push_back(CurrentOp());
        if (onComplete)
            onComplete(*this);
        return 1;
    }

    void ShowStepError(CWnd& owner, const std::string& details) override
    {
        EXPECT_EQ(owner.GetSafeHwnd(), GetSafeHwnd());
        errors.push_back(details);
        // The notice is modal: whatever is queued runs beneath it.
        SpinUntil([] { return false; }, {50, std::chrono::seconds(1)});
        behindNotice = {m_nStep, m_StatusBar.GetPaneText(1), m_Progress.GetPos()};
        if (inNotice)
            inNotice(*this);
    }

    bool Idle() const { return !IsRunning(); }

    std::function<void(PumpDialog&)> onInit;
    std::function<void(PumpDialog&)> inNotice;
    std::function<void(PumpDialog&)> onComplete;
    std::vector<Shown> shown;
    std::vector<CWebSvrOp*> completed;
    std::vector<std::string> errors;
    Shown behindNotice{};
    LPARAM lastSerial = 0;
    int ticks = 0;
    bool doubleEach = false;

private:
    BOOL endDialog_;
    std::pair<WPARAM, LPARAM> last_{};
};

class Pump : public svctest::ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
    }

    // Opens the dialog modeless and runs the operation in it until the run is over.
    void Run(PumpDialog& dialog, std::unique_ptr<CWebSvrOp> op)
    {
        if (!dialog.GetSafeHwnd()) {
            ASSERT_TRUE(dialog.Create());
        }
        dialog.SetCurrentOp(std::move(op));
        ASSERT_EQ(dialog.StartRun(dialog), S_OK);
        ASSERT_TRUE(SpinUntil([&] { return dialog.Idle(); }, {100000, std::chrono::hours(1)}));
    }

    static std::vector<Shown> GoodRun()
    {
        return {{0, kPreparing, 1},          {1, kConnecting, 2}, {2, "Requesting Templates", 3},
                {3, kReceiving, 4},          {4, kConfirming, 5}, {5, "User Verified", 6}};
    }

    VirtualClock clock_;
    ScopedClock useClock_{clock_};
};

TEST_F(Pump, ListsTemplatesStepByStepInTheStatusBar)
{
    PumpDialog dialog;
    auto op = ListTemplates();
    OpListTemplates* listing = op.get();
    Run(dialog, std::move(op));

    EXPECT_EQ(dialog.shown, GoodRun());
    ASSERT_EQ(dialog.completed, std::vector<CWebSvrOp*>{listing});
    EXPECT_EQ(listing->m_Templates.size(), 3u);
    EXPECT_EQ(listing->m_pRequest, nullptr);  // released at the end of the run
    EXPECT_TRUE(dialog.errors.empty());
    EXPECT_TRUE(IsWindow(dialog));  // the wizard stays open
    EXPECT_EQ(Requests().size(), 1u);

    // The same operation runs again from the start.
    dialog.shown.clear();
    ASSERT_EQ(dialog.StartRun(dialog), S_OK);
    ASSERT_TRUE(SpinUntil([&] { return dialog.Idle(); }, {100000, std::chrono::hours(1)}));
    EXPECT_EQ(dialog.shown, GoodRun());
    EXPECT_EQ(dialog.completed.size(), 2u);
}

TEST_F(Pump, LoginDialogEndsWithOkAfterAGoodRun)
{
    PumpDialog dialog(1);
    dialog.SetCurrentOp(ListTemplates());
    dialog.onInit = [](PumpDialog& self) { EXPECT_EQ(self.StartRun(self), S_OK); };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.shown.back(), GoodRun().back());
    EXPECT_EQ(dialog.completed.size(), 1u);
}

// The completion hook may chain the next operation; the dialog waits for that run's end.
TEST_F(Pump, HookThatChainsAnotherRunKeepsTheDialogOpen)
{
    PumpDialog dialog(1);
    dialog.SetCurrentOp(ListTemplates());
    dialog.onInit = [](PumpDialog& self) { EXPECT_EQ(self.StartRun(self), S_OK); };
    dialog.onComplete = [](PumpDialog& self) {
        if (self.completed.size() > 1)
            return;
        self.SetCurrentOp(ListTemplates("bob", "ctx-2"));
        EXPECT_EQ(self.StartRun(self), S_OK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.completed.size(), 2u);
    EXPECT_EQ(Requests().size(), 2u);
}

TEST_F(Pump, StatusBarHoldsTheProgressInItsFirstPane)
{
    PumpDialog dialog;
    ASSERT_TRUE(dialog.Create());
    RECT client;
    dialog.GetClientRect(&client);
    UINT id = 0, style = 0;
    int width = 0;
    dialog.m_StatusBar.GetPaneInfo(0, id, style, width);
    EXPECT_EQ(id, kProgressPaneId);
    EXPECT_EQ(width, client.Width() / 2 - 8);
    dialog.m_StatusBar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(id, kStatusPaneId);
    EXPECT_EQ(style, SBPS_STRETCH);
    EXPECT_EQ(dialog.m_StatusBar.GetDlgCtrlID(), static_cast<int>(AFX_IDW_STATUS_BAR));

    RECT pane, bar, progress;
    dialog.m_StatusBar.GetItemRect(0, &pane);
    dialog.m_StatusBar.GetWindowRect(&bar);
    dialog.m_Progress.GetWindowRect(&progress);
    dialog.m_StatusBar.ScreenToClient(&progress);
    EXPECT_FALSE(pane.IsEmpty());
    EXPECT_EQ(progress, pane);
    dialog.ScreenToClient(&bar);
    EXPECT_EQ(bar.bottom, client.bottom);
    int low = -1, high = -1;
    dialog.m_Progress.GetRange(low, high);
    EXPECT_EQ(high, kProgressSteps);
    EXPECT_EQ(dialog.m_Progress.GetPos(), 0);
    EXPECT_EQ(dialog.m_StatusBar.GetPaneText(1), "");
}

TEST_F(Pump, ProgressPaneWithoutRoomLiesJustOutsideTheBar)
{
    PumpDialog dialog(0, "DIALOG 0, 0, 0, 100\nSTYLE WS_POPUP\nCAPTION \"Pump\"");
    ASSERT_TRUE(dialog.Create());
    RECT own, pane, client;
    dialog.m_StatusBar.GetItemRect(0, &own);
    ASSERT_TRUE(own.IsEmpty());
    GetProgressPaneRect(&pane, dialog.m_StatusBar);
    dialog.m_StatusBar.GetClientRect(&client);
    EXPECT_EQ(pane, (RECT{client.right, client.top, client.right + 1, client.bottom}));
    EXPECT_FALSE(pane.IsEmpty());
}

// A failed step: the notice once with the operation's text (or the login text when it has
// none), no completion, the bar and pane cleared and the request released; a failure after
// the response was read shows "Operation Failed!" with a full bar behind the notice.
TEST_F(Pump, FailedStepIsShownOnceAndCompletesNothing)
{
    // The add-in's own texts, from its string table.
    const std::string kOperationFailedText = "Operation Failed!";
    const std::string kLoginFailedText =
        "Unable to login to your Quillbrook account.  Please verify that your credentials are correct.";
    struct Case {
        const char* name;
        qbpeer::ScriptedBody body;
        int status;
        std::string details;
        Shown behind;
        bool dropInNotice;
    };
    const Case cases[] = {
        {"fault", qbpeer::ScriptedBody::Fault, 500, "No such account", {5, kOperationFailedText, 6}, false},
        {"not xml", qbpeer::ScriptedBody::Html, 200, kLoginFailedText, {5, kOperationFailedText, 6}, false},
        {"dropped in the notice", qbpeer::ScriptedBody::Fault, 500, "No such account", {5, kOperationFailedText, 6}, true},
        {"refused", qbpeer::ScriptedBody::Normal, 404, kLoginFailedText, {3, kReceiving, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script(svctest::Answer(c.status, c.body, 1, c.details == kLoginFailedText ? "" : c.details));
        PumpDialog dialog;
        if (c.dropInNotice)
            dialog.inNotice = [](PumpDialog& self) { self.SetCurrentOp(nullptr); };
        auto op = ListTemplates();
        CWebSvrOp* failed = op.get();
        Run(dialog, std::move(op));

        EXPECT_EQ(dialog.errors, std::vector<std::string>{c.details});
        EXPECT_TRUE(dialog.completed.empty());
        EXPECT_EQ(dialog.behindNotice, c.behind);
        EXPECT_EQ(dialog.m_nStep, -1);
        EXPECT_EQ(dialog.m_StatusBar.GetPaneText(1), "");
        EXPECT_EQ(dialog.m_Progress.GetPos(), 0);
        if (c.dropInNotice) {
            EXPECT_EQ(dialog.CurrentOp(), nullptr);
            continue;
        }
        ASSERT_EQ(dialog.CurrentOp(), failed);  // kept for a retry
        EXPECT_EQ(failed->m_pRequest, nullptr);

        // The owner runs it again, and the service answers this time.
        dialog.shown.clear();
        ASSERT_EQ(dialog.StartRun(dialog), S_OK);
        ASSERT_TRUE(SpinUntil([&] { return dialog.Idle(); }, {100000, std::chrono::hours(1)}));
        EXPECT_EQ(dialog.shown, GoodRun());
        EXPECT_EQ(dialog.completed, std::vector<CWebSvrOp*>{failed});
        EXPECT_EQ(dialog.errors.size(), 1u);
    }
}

TEST_F(Pump, ConnectionFailureShowsTheTransportText)
{
    PumpDialog dialog;
    auto op = ListTemplates();
    server_->Stop();
    server_.reset();
    Run(dialog, std::move(op));
    EXPECT_EQ(dialog.errors, std::vector<std::string>{kConnectionFailedText});
    EXPECT_TRUE(dialog.completed.empty());
    EXPECT_EQ(dialog.m_Progress.GetPos(), 0);
    EXPECT_EQ(dialog.m_StatusBar.GetPaneText(1), "");
}

TEST_F(Pump, DoubledStepMessagesAreDropped)
{
    PumpDialog dialog;
    dialog.doubleEach = true;
    auto op = ListTemplates();
    CWebSvrOp* listing = op.get();
    Run(dialog, std::move(op));
    EXPECT_EQ(dialog.shown, GoodRun());
    EXPECT_EQ(dialog.completed, std::vector<CWebSvrOp*>{listing});
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(Pump, StaleStepsOfAReplacedOperationAreDropped)
{
    PumpDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.SetCurrentOp(ListTemplates("bob", "ctx-2"));
    ASSERT_EQ(dialog.StartRun(dialog), S_OK);
    // The old run has sent its request and posted its next step.
    ASSERT_TRUE(SpinUntil([&] { return dialog.ticks == 3; }, {100000, std::chrono::hours(1)}));
    const LPARAM oldRun = dialog.lastSerial;

    auto op = ListTemplates();
    OpListTemplates* listing = op.get();
    dialog.SetCurrentOp(std::move(op));
    dialog.shown = {{-1, "", 0}};  // the old run's display goes with it
    dialog.PostMessage(kPumpStepMessage, 3, oldRun);
    dialog.PostMessage(kPumpStepMessage, 4, 0);
    ASSERT_EQ(dialog.StartRun(dialog), S_OK);
    dialog.PostMessage(kPumpStepMessage, 4, oldRun);
    ASSERT_TRUE(SpinUntil([&] { return dialog.Idle(); }, {100000, std::chrono::hours(1)}));

    std::vector<Shown> expected{{-1, "", 0}};
    for (const Shown& s : GoodRun())
        expected.push_back(s);
    EXPECT_EQ(dialog.shown, expected);
    EXPECT_EQ(dialog.completed, std::vector<CWebSvrOp*>{listing});
    ASSERT_EQ(Requests().size(), 2u);
    EXPECT_EQ(listing->m_Templates.size(), 3u);  // bob would see one
}

// The notice's own loop may start the run again; what follows the notice leaves that run be.
TEST_F(Pump, RunStartedFromTheNoticeGoesOn)
{
    Script(svctest::Answer(500, qbpeer::ScriptedBody::Fault, 1, "No such account"));
    PumpDialog dialog;
    dialog.inNotice = [](PumpDialog& self) { EXPECT_EQ(self.StartRun(self), S_OK); };
    auto op = ListTemplates();
    CWebSvrOp* listing = op.get();
    Run(dialog, std::move(op));
    EXPECT_EQ(dialog.errors.size(), 1u);
    EXPECT_EQ(dialog.completed, std::vector<CWebSvrOp*>{listing});
    EXPECT_EQ(dialog.shown.back(), GoodRun().back());
    EXPECT_EQ(Requests().size(), 2u);
}

TEST_F(Pump, StartWhileRunningIsIgnored)
{
    PumpDialog dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.StartRun(dialog), E_POINTER);  // nothing to run
    auto op = ListTemplates();
    CWebSvrOp* listing = op.get();
    dialog.SetCurrentOp(std::move(op));
    ASSERT_EQ(dialog.StartRun(dialog), S_OK);
    EXPECT_EQ(dialog.StartRun(dialog), S_FALSE);
    ASSERT_TRUE(SpinUntil([&] { return dialog.m_nStep == 3; }, {100000, std::chrono::hours(1)}));
    EXPECT_EQ(dialog.StartRun(dialog), S_FALSE);
    ASSERT_TRUE(SpinUntil([&] { return dialog.Idle(); }, {100000, std::chrono::hours(1)}));

    EXPECT_EQ(dialog.shown, GoodRun());
    EXPECT_EQ(dialog.completed, std::vector<CWebSvrOp*>{listing});
    EXPECT_EQ(Requests().size(), 1u);
}

}  // namespace
