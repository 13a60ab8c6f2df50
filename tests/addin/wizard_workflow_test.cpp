// The wizard's workflow page: what it starts with, the expiry it refuses (in the past, or
// today once the time of day it keeps has passed), the password and its confirmation, and
// what it stores on Finish and on Back.
#include <gtest/gtest.h>

#include "qbwin/msgbox.h"
#include "wizard_fixture.h"

namespace wiztest {
namespace {

// Seconds in a day, so the cases below can add it straight to a std::time_t.
constexpr std::time_t kDay = 86400;

// The wizard here opens on the template page, and Reach leads from there to the workflow page.
// Tests that loop over cases call Make() again for each one, because a run ends with its sheet
// closed.
class WorkflowPage : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        subject_ = "Lease for Flat 4";
        Make();
        // A fixed "now" at noon, moved by the test.
        now_ = *LocalSystemTimeToTime(SYSTEMTIME{2030, 3, 0, 14, 12, 0, 0, 0});
        // The lambda reads now_ afresh at each call, so a test moves the page's clock by assigning
        // now_. A test that calls Make() itself and needs this clock sets the hook again
        // afterwards.
        wizard_->workflow.m_Now = [this] { return now_; };
    }

    // From the template page to this one, on a template without parameters.
    static void Reach(HWND sheet)
    {
        ChooseTemplate(sheet, "Alpha Receipt");
        // With no parameters to fill in, the recipients page has Next enabled at once, so two
        // presses in a row lead from the template page over the recipients to the workflow page.
        Press(sheet, ID_WIZNEXT);
        Press(sheet, ID_WIZNEXT);
        // On failure ASSERT_EQ leaves this function only, and the caller's steps still run. It
        // also requires Reach to return void.
        ASSERT_EQ(State(sheet).pageCaption, kWorkflowCaption);
    }

    static void Type(HWND sheet, int id, const std::string& text)
    {
        EXPECT_TRUE(Step(TypeText(sheet, id, text)));
        Settle();
    }

    // Returns the first of these four fields that has the focus, or 0 when it is anywhere else,
    // for instance in the order number or on a button.
    static int Focused(HWND sheet)
    {
        for (const int id : {IDC_WORKFLOW_EXPIRES, IDC_WORKFLOW_PASSWORD, IDC_WORKFLOW_CONFIRM, IDC_WORKFLOW_DOCUMENT})
            if (Read(sheet, id).focused)
                return id;
        return 0;
    }

    static SYSTEMTIME Date(std::time_t when) { return LocalSystemTime(when); }

    // Goes through wizard_ at each call, so call it again after Make() instead of keeping the
    // reference.
    CSubmitInfo& Record() { return wizard_->sheet.m_SubmitInfo; }

    std::time_t now_ = 0;
};

TEST_F(WorkflowPage, StartsWithTheSubjectAMonthAheadAndNoPassword)
{
    const INT_PTR result = Run([&](HWND sheet) {
        Reach(sheet);
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, false, true));
        EXPECT_EQ(Read(sheet, IDC_WORKFLOW_DOCUMENT).text, "Lease for Flat 4");
        // Year, month, day and hour must agree; minutes, seconds and the weekday are left out of
        // the comparison.
        const SYSTEMTIME shown = Read(sheet, IDC_WORKFLOW_EXPIRES).date;
        const SYSTEMTIME expected = Date(now_ + kDefaultExpirySeconds);
        EXPECT_EQ(std::make_tuple(shown.wYear, shown.wMonth, shown.wDay, shown.wHour),
                  std::make_tuple(expected.wYear, expected.wMonth, expected.wDay, expected.wHour));
        EXPECT_FALSE(Read(sheet, IDC_WORKFLOW_PASSWORD).enabled);
        EXPECT_FALSE(Read(sheet, IDC_WORKFLOW_CONFIRM).enabled);
        // Both password fields follow the box. It is unticked again before Finish, since a ticked
        // box with an empty password would be refused.
        EXPECT_TRUE(Step(Click(sheet, IDC_WORKFLOW_PROTECT)));
        Settle();
        EXPECT_TRUE(Read(sheet, IDC_WORKFLOW_PASSWORD).enabled);
        EXPECT_TRUE(Read(sheet, IDC_WORKFLOW_CONFIRM).enabled);
        EXPECT_TRUE(Step(Click(sheet, IDC_WORKFLOW_PROTECT)));
        Settle();
        EXPECT_FALSE(Read(sheet, IDC_WORKFLOW_PASSWORD).enabled);
        Type(sheet, IDC_WORKFLOW_ORDER, "PO-77");
        Press(sheet, ID_WIZFINISH);
    });
    ASSERT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(Record().DocumentName, "Lease for Flat 4");
    EXPECT_EQ(Record().OrderNumber, "PO-77");
    EXPECT_EQ(Record().ExpirationDate, ExpiryText(now_ + kDefaultExpirySeconds));
    EXPECT_EQ(Record().Password, "");
    // A beep marks a refusal, so an empty list shows that Finish was accepted the first time.
    EXPECT_TRUE(RecordedBeeps().empty());
}

// The picker keeps the time of day it started with (noon here): today passes until noon.
TEST_F(WorkflowPage, AnExpiryInThePastIsRefusedWithABeep)
{
    // The page starts at noon on 14 March 2030. "Today, at once" compares noon with noon, and an
    // equal time still passes. "Today, an hour later" compares noon with 13:00 and is refused,
    // while "tomorrow, an hour later" sets noon on the 15th against 13:00 on the 14th and passes.
    const struct Case {
        const char* label;
        std::time_t date;     // typed in, from the page's start
        std::time_t laterBy;  // how long after the page's start the user finishes
        bool refused;
    } cases[] = {
        {"yesterday", -kDay, 0, true},
        {"today, at once", 0, 0, false},
        {"today, an hour later", 0, 3600, true},
        {"tomorrow, an hour later", kDay, 3600, false},
        {"next year", 365 * kDay, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Make();
        // The clock is moved during the run, so its starting value is kept here and put back
        // afterwards. Otherwise the case after "today, an hour later" would start at 13:00 instead
        // of noon.
        const std::time_t start = now_;
        wizard_->workflow.m_Now = [this] { return now_; };
        ClearRecordedBeeps();
        const INT_PTR result = Run([&](HWND sheet) {
            Reach(sheet);
            EXPECT_TRUE(Step(SetDate(sheet, IDC_WORKFLOW_EXPIRES, Date(start + c.date))));
            Settle();
            // Moved only after the page has opened and the date is set: the picker keeps noon,
            // while the check on Finish sees the later time.
            now_ = start + c.laterBy;
            Press(sheet, ID_WIZFINISH);
            // An accepted Finish closes the sheet, so there is no page left to look at.
            if (!c.refused)
                return;
            EXPECT_EQ(State(sheet).pageCaption, kWorkflowCaption);
            // Checked before Back is pressed, so the list holds just the one beep that Finish
            // caused.
            EXPECT_EQ(RecordedBeeps(), std::vector<UINT>{MB_ICONEXCLAMATION});
            EXPECT_EQ(Focused(sheet), IDC_WORKFLOW_EXPIRES);
            // Back is refused alike.
            Press(sheet, ID_WIZBACK);
            EXPECT_EQ(State(sheet).pageCaption, kWorkflowCaption);
            // A refused page keeps the sheet open, so the run has to be ended with Cancel, which
            // is why IDCANCEL is the result expected below.
            Press(sheet, IDCANCEL);
        });
        now_ = start;
        EXPECT_EQ(result, c.refused ? IDCANCEL : ID_WIZFINISH);
        if (!c.refused) {
            // The stored expiry depends on the date picked and not on when the user finished, so
            // laterBy plays no part in it.
            EXPECT_EQ(Record().ExpirationDate, ExpiryText(start + c.date));
            EXPECT_TRUE(RecordedBeeps().empty());
        }
    }
}

TEST_F(WorkflowPage, APasswordMustBeGivenAndConfirmedAlike)
{
    // The password is checked before the confirmation: with only the confirmation given, the focus
    // goes to the password field. "s3cret" and "s3creT" differ in the case of one letter, which is
    // enough to be refused.
    const struct Case {
        const char* label;
        const char* password;
        const char* confirmation;
        int refusedAt;  // the field that gets the focus; 0 when Finish goes through
    } cases[] = {
        {"both alike", "s3cret pass", "s3cret pass", 0},
        {"ticked without one", "", "", IDC_WORKFLOW_PASSWORD},
        {"confirmation differs", "s3cret", "s3creT", IDC_WORKFLOW_CONFIRM},
        {"confirmation missing", "s3cret", "", IDC_WORKFLOW_CONFIRM},
        {"only the confirmation", "", "s3cret", IDC_WORKFLOW_PASSWORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Make();
        // Beeps recorded for an earlier case would break the check for exactly one.
        ClearRecordedBeeps();
        const INT_PTR result = Run([&](HWND sheet) {
            Reach(sheet);
            EXPECT_TRUE(Step(Click(sheet, IDC_WORKFLOW_PROTECT)));
            Settle();
            Type(sheet, IDC_WORKFLOW_PASSWORD, c.password);
            Type(sheet, IDC_WORKFLOW_CONFIRM, c.confirmation);
            Press(sheet, ID_WIZFINISH);
            if (!c.refusedAt)
                return;
            EXPECT_EQ(State(sheet).pageCaption, kWorkflowCaption);
            EXPECT_EQ(RecordedBeeps(), std::vector<UINT>{MB_ICONEXCLAMATION});
            EXPECT_EQ(Focused(sheet), c.refusedAt);
            Press(sheet, ID_WIZBACK);
            EXPECT_EQ(State(sheet).pageCaption, kWorkflowCaption);
            Press(sheet, IDCANCEL);
        });
        EXPECT_EQ(result, c.refusedAt ? IDCANCEL : ID_WIZFINISH);
        // A refused page stores nothing: after Finish, Back and Cancel the record's password is
        // still empty.
        EXPECT_EQ(Record().Password, c.refusedAt ? "" : c.password);
    }
}

// Back stores the fields too; a password stored then does not outlive unticking the box.
TEST_F(WorkflowPage, BackStoresTheFieldsAndUntickingForgetsThePassword)
{
    const INT_PTR result = Run([&](HWND sheet) {
        Reach(sheet);
        EXPECT_TRUE(Step(Click(sheet, IDC_WORKFLOW_PROTECT)));
        Settle();
        Type(sheet, IDC_WORKFLOW_PASSWORD, "first");
        Type(sheet, IDC_WORKFLOW_CONFIRM, "first");
        Type(sheet, IDC_WORKFLOW_ORDER, "A-1");
        Press(sheet, ID_WIZBACK);
        EXPECT_EQ(State(sheet).pageCaption, kRecipsCaption);
        // Read while the sheet is still open, which shows that leaving the page stores the fields,
        // without waiting for the wizard to end.
        EXPECT_EQ(Record().Password, "first");
        EXPECT_EQ(Record().OrderNumber, "A-1");
        Press(sheet, ID_WIZNEXT);
        EXPECT_EQ(Read(sheet, IDC_WORKFLOW_PASSWORD).text, "first");
        // The box is still ticked on return, so this click unticks it. Finish then replaces the
        // stored "first" with an empty password, while the order number stays.
        EXPECT_TRUE(Step(Click(sheet, IDC_WORKFLOW_PROTECT)));
        Settle();
        Press(sheet, ID_WIZFINISH);
    });
    ASSERT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(Record().Password, "");
    EXPECT_EQ(Record().OrderNumber, "A-1");
}

}  // namespace
}  // namespace wiztest
