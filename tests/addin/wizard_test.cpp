// The send wizard driven as a person drives it, against the sandbox and the simulated client
// on virtual time: the page order and buttons with and without the introduction, Cancel on
// every page leaving nothing behind, and everything a whole run hands on to the send command.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "qbwin/profile.h"
#include "wizard_fixture.h"

namespace wiztest {
namespace {

using Buttons3 = std::tuple<bool, bool, bool>;  // back, next, finish

std::vector<std::string> TempFiles()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(profile::TempDir(), error))
        names.push_back(entry.path().filename().string());
    return names;
}

class SendWizard : public WizardTest {};

TEST_F(SendWizard, PagesFollowInOrderWithBackAndNext)
{
    for (const bool withIntro : {false, true}) {
        SCOPED_TRACE(withIntro ? "with the introduction" : "without it");
        Make(withIntro);
        const INT_PTR result = Run([&](HWND sheet) {
            if (withIntro) {
                EXPECT_EQ(State(sheet).pageCaption, kIntroCaption);
                EXPECT_EQ(Buttons(sheet), Buttons3(false, true, false));
                Press(sheet, ID_WIZNEXT);
            }
            EXPECT_EQ(State(sheet).pageCaption, kTemplateCaption);
            // Listed, with the placeholder chosen: nothing to go on with yet.
            EXPECT_EQ(Buttons(sheet), Buttons3(withIntro, false, false));
            ChooseTemplate(sheet, "Alpha Receipt");
            EXPECT_EQ(Buttons(sheet), Buttons3(withIntro, true, false));
            Press(sheet, ID_WIZNEXT);
            EXPECT_EQ(State(sheet).pageCaption, kRecipsCaption);
            EXPECT_EQ(Buttons(sheet), Buttons3(true, true, false));  // a template without parameters
            Press(sheet, ID_WIZNEXT);
            EXPECT_EQ(State(sheet).pageCaption, kWorkflowCaption);
            EXPECT_EQ(Buttons(sheet), Buttons3(true, false, true));
            Press(sheet, ID_WIZBACK);
            EXPECT_EQ(State(sheet).pageCaption, kRecipsCaption);
            EXPECT_EQ(Buttons(sheet), Buttons3(true, true, false));
            Press(sheet, ID_WIZBACK);
            EXPECT_EQ(State(sheet).pageCaption, kTemplateCaption);
            EXPECT_EQ(Buttons(sheet), Buttons3(withIntro, true, false));
            if (withIntro) {
                Press(sheet, ID_WIZBACK);
                EXPECT_EQ(State(sheet).pageCaption, kIntroCaption);
                EXPECT_EQ(Buttons(sheet), Buttons3(false, true, false));
            }
            Press(sheet, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        // The same template chosen again asks for nothing again.
        EXPECT_EQ(RequestsOf("ListTemplates").size(), 1u);
        EXPECT_EQ(RequestsOf("ListParameters").size(), 1u);
        server_->ClearRequests();
    }
}

TEST_F(SendWizard, TheIntroductionsBoxSaysWhetherToShowItAgain)
{
    for (const bool tick : {false, true}) {
        Wizard& wizard = Make(true);
        Run([&](HWND sheet) {
            if (tick) {
                EXPECT_TRUE(Step(Click(sheet, IDC_INTRO_DONT_SHOW)));
            }
            Settle();
            EXPECT_FALSE(Read(sheet, IDC_INTRO_LOGO).visible);  // it only marks where the logo goes
            Press(sheet, IDCANCEL);
        });
        EXPECT_EQ(wizard.intro->m_bDontShowAgain, tick ? 1 : 0);
    }
}

// Cancel wherever the user is, also while a request runs: the wizard ends, its operation and
// the request with it, and no file is left.
TEST_F(SendWizard, CancelOnEveryPageLeavesNothingBehind)
{
    AddRecipient("carol.ng@ngpartners.test", "Carol Ng");
    SetMailBody("Please sign.");
    const struct Case {
        const char* label;
        std::function<void(HWND)> reach;  // ends where the user cancels
    } cases[] = {
        {"introduction", [](HWND) {}},
        {"templates being listed",
         [](HWND sheet) { EXPECT_TRUE(Step(Click(sheet, ID_WIZNEXT))); }},
        {"template page",
         [](HWND sheet) {
             Press(sheet, ID_WIZNEXT);
             ChooseTemplate(sheet, "Zeta Lease");
         }},
        {"parameters being listed",
         [](HWND sheet) {
             Press(sheet, ID_WIZNEXT);
             ChooseTemplate(sheet, "Zeta Lease");
             EXPECT_TRUE(Step(Click(sheet, ID_WIZNEXT)));
             SpinUntil([] { return false; }, {3, std::chrono::seconds(1)});
         }},
        {"workflow page",
         [](HWND sheet) {
             Press(sheet, ID_WIZNEXT);
             ChooseTemplate(sheet, "Alpha Receipt");
             Press(sheet, ID_WIZNEXT);
             Press(sheet, ID_WIZNEXT);
             EXPECT_EQ(State(sheet).pageCaption, kWorkflowCaption);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Wizard& wizard = Make(true);
        const INT_PTR result = Run([&](HWND sheet) {
            c.reach(sheet);
            EXPECT_TRUE(Step(Click(sheet, IDCANCEL)));
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(wizard.sheet.CurrentOp(), nullptr);
        EXPECT_FALSE(wizard.sheet.IsRunning());
        EXPECT_TRUE(OpenDialogs().empty());
        // Nothing is still on its way: time passes, and no request follows.
        const std::size_t requests = Requests().size();
        Settle();
        EXPECT_EQ(Requests().size(), requests);
        EXPECT_EQ(TempFiles(), std::vector<std::string>{});
        EXPECT_TRUE(notices_.empty());
    }
}

// One whole run, then everything the wizard hands on to the send command, field by field.
TEST_F(SendWizard, AWholeRunHandsOnTheRecordTheTemplateAndTheRoles)
{
    AddRecipient("dana@harbourrow.test", "Dana Whitfield", kDanaEntryId);
    AddRecipient("carol.ng@ngpartners.test", "Carol Ng");
    SetMailBody("Please sign the lease.");
    subject_ = "Lease 4B";
    Wizard& wizard = Make(true);
    const std::time_t now = std::time(nullptr);
    wizard.workflow.m_Now = [now] { return now; };
    wizard.sheet.m_SubmitInfo.UserName = svctest::kUser;
    wizard.sheet.m_SubmitInfo.ContextIdentifier = svctest::kContext;
    std::vector<std::string> refusals;
    onNotice_ = [&](const DialogInfo& info) {
        refusals.push_back(info.caption);
        EXPECT_TRUE(Step(Click(info.window, IDOK)));
    };
    const INT_PTR result = Run([&](HWND sheet) {
        Press(sheet, ID_WIZNEXT);
        ChooseTemplate(sheet, "Zeta Lease");
        Press(sheet, ID_WIZNEXT);
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, false, false));
        // Dana is the landlord; Carol, the one left, becomes the tenant.
        EXPECT_TRUE(Step(ClickListCell(sheet, IDC_RECIP_LIST, 0, 1)));
        Settle();
        EXPECT_TRUE(Step(PressKey(sheet, VK_DOWN)));
        EXPECT_TRUE(Step(PressKey(sheet, VK_RETURN)));
        Settle();
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, true, false));
        // The start date in its picker, month first.
        EXPECT_TRUE(Step(ClickListCell(sheet, IDC_PARAM_LIST, 7, 1)));
        Settle();
        TypeIntoFocus(sheet, "03152031");
        EXPECT_TRUE(Step(PressKey(sheet, VK_RETURN)));
        Settle();
        // A deposit that is no number is refused with the service's message, then one that is.
        EXPECT_TRUE(Step(ClickListCell(sheet, IDC_PARAM_LIST, 8, 1)));
        Settle();
        TypeIntoFocus(sheet, "12a");
        EXPECT_TRUE(Step(PressKey(sheet, VK_RETURN)));
        Settle();
        EXPECT_EQ(refusals.size(), 1u);
        EXPECT_TRUE(Step(ClickListCell(sheet, IDC_PARAM_LIST, 8, 1)));
        Settle();
        TypeIntoFocus(sheet, "1200");
        EXPECT_TRUE(Step(PressKey(sheet, VK_RETURN)));
        Settle();
        EXPECT_EQ(Read(sheet, IDC_PARAM_LIST).cells[8][1], "1200");
        Press(sheet, ID_WIZNEXT);
        EXPECT_TRUE(Step(TypeText(sheet, IDC_WORKFLOW_ORDER, "PO-9")));
        EXPECT_TRUE(Step(Click(sheet, IDC_WORKFLOW_PROTECT)));
        Settle();
        EXPECT_TRUE(Step(TypeText(sheet, IDC_WORKFLOW_PASSWORD, "pw 1")));
        EXPECT_TRUE(Step(TypeText(sheet, IDC_WORKFLOW_CONFIRM, "pw 1")));
        Settle();
        Press(sheet, ID_WIZFINISH);
    });
    ASSERT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(refusals, std::vector<std::string>{"Parchmentia, Quillbrook Edition"});
    EXPECT_EQ(wizard.intro->m_bDontShowAgain, 0);

    const CSubmitInfo& record = wizard.sheet.m_SubmitInfo;
    EXPECT_EQ(record.UserName, svctest::kUser);
    EXPECT_EQ(record.ContextIdentifier, svctest::kContext);
    EXPECT_EQ(record.DocumentName, "Lease 4B");
    EXPECT_EQ(record.OrderNumber, "PO-9");
    EXPECT_EQ(record.ExpirationDate, ExpiryText(now + kDefaultExpirySeconds));
    EXPECT_EQ(record.Password, "pw 1");
    EXPECT_EQ(record.ShowReceipt, 1);
    EXPECT_EQ(record.DueDays, 30);
    EXPECT_EQ(record.Template, nullptr);  // the send command sets it

    const std::unique_ptr<CTemplate> chosen(wizard.templates.ReleaseTemplate(wizard.sheet.m_pSelectedTemplate));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Id, "T-Z");
    EXPECT_EQ(chosen->Name, "Zeta Lease");
    EXPECT_EQ(chosen->Owner, "Legal Team");
    EXPECT_EQ(chosen->Tag, "Legal");
    EXPECT_EQ(chosen->CreationDate, "2009-06-01T10:20:30.1234567");
    ASSERT_EQ(chosen->ParamCount, 10);
    const struct Expected {
        const char* name;
        const char* value;
        const char* type;
        int editable;
        int required;
    } expected[] = {
        {"Tenant", "Carol", "Text", 1, 1},
        {"Tenant surname", "Ng", "Text", 1, 0},
        {"Tenant mail", "carol.ng@ngpartners.test", "Text", 1, 0},
        {"Landlord", "Dana Whitfield", "Text", 1, 1},
        {"Landlord firm", "Harbour Row Estates", "Text", 1, 0},
        {"Trap", "", "Text", 1, 0},
        {"Term", "2 years", "List", 1, 1},
        {"Start", "03/15/2031", "Date", 1, 0},
        {"Deposit", "1200", "Text", 1, 0},
        {"Note", "Please sign the lease.", "Text", 0, 0},
    };
    for (int i = 0; i < 10; ++i) {
        const CTemplateParam& param = chosen->Params[static_cast<std::size_t>(i)];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(param.Name, e.name);
        EXPECT_EQ(param.Value, e.value);
        EXPECT_EQ(param.Type, e.type);
        EXPECT_EQ(param.Editable, e.editable);
        EXPECT_EQ(param.Required, e.required);
        EXPECT_EQ(param.ListRow, i);
    }
    EXPECT_EQ(recips_.front()->Role, "Landlord");
    EXPECT_EQ(recips_.back()->Role, "Tenant");
    EXPECT_EQ(wizard.sheet.m_Recips.size(), 2u);  // the records stay the caller's
}

}  // namespace
}  // namespace wiztest
