// The wizard sheet and its pages: the order of the notifications on Next, Back and Finish,
// the vetoes and page choices of the pages' answers, the posted buttons and lazy pages.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qbwin/framework_sheet.h"
#include "support/ui_fixture.h"

using namespace qbwin;
using qbtest::Step;
using qbtest::Template;

namespace {

using Calls = std::vector<std::string>;

DialogTemplate PageTemplate(const std::string& caption)
{
    return Template("DIALOG 0, 0, 200, 100\nSTYLE WS_CHILD | WS_CAPTION\nCAPTION \"" + caption +
                    "\"\nCONTROL \"\", 10, Edit, WS_TABSTOP, 5, 5, 100, 12");
}

// A page that records what the sheet tells it and answers as the test says.
class Page : public CPropertyPage {
public:
    Page(std::string name, int templateId, LPARAM buttons, Calls& calls)
        : CPropertyPage(PageTemplate(name), templateId), name_(std::move(name)), buttons_(buttons), calls_(calls)
    {
    }
    std::map<std::string, LRESULT> answers;  // by the notification's name

protected:
    bool OnInitDialog() override { return Record("InitDialog", 1) && CPropertyPage::OnInitDialog(); }
    bool OnSetActive() override
    {
        // Posted: it takes effect once the sheet has finished activating the page.
        GetParent()->PostMessage(PSM_SETWIZBUTTONS, 0, buttons_);
        return Record("SetActive", 1) && CPropertyPage::OnSetActive();
    }
    bool OnKillActive() override { return Record("KillActive", 1) && CPropertyPage::OnKillActive(); }
    LRESULT OnWizardNext() override { return Record("WizardNext", 0); }
    LRESULT OnWizardBack() override { return Record("WizardBack", 0); }
    bool OnWizardFinish() override { return Record("WizardFinish", 1) != 0; }
    bool OnQueryCancel() override { return Record("QueryCancel", 1) != 0; }
    void OnReset() override { Record("Reset", 0); }

private:
    LRESULT Record(const std::string& what, LRESULT usual)
    {
        calls_.push_back(name_ + " " + what);
        const auto found = answers.find(what);
        return found != answers.end() ? found->second : usual;
    }

    std::string name_;
    LPARAM buttons_;
    Calls& calls_;
};

class WizardTest : public qbtest::VirtualTimeTest {
protected:
    WizardTest()
        : a_("A", 101, PSWIZB_NEXT, calls_), b_("B", 102, PSWIZB_BACK | PSWIZB_NEXT, calls_),
          c_("C", 103, PSWIZB_BACK | PSWIZB_FINISH, calls_)
    {
        sheet_.AddPage(&a_);
        sheet_.AddPage(&b_);
        sheet_.AddPage(&c_);
        sheet_.SetWizardMode();
    }

    // Runs the wizard; each step runs on its own timer tick, after the input of the one before.
    INT_PTR Run(std::vector<std::function<void(HWND)>> steps)
    {
        std::size_t next = 0;
        qbtest::ScopedWindow driver([&](HWND self, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message != WM_TIMER)
                return DefWindowProc(self, message, wParam, lParam);
            const HWND sheet = FindDialog({0, "Send It"});
            if (sheet && next < steps.size())
                steps[next++](sheet);
            if (next < steps.size())
                SetTimerOnce(self, 1, 10);
            return 0;
        });
        SetTimerOnce(driver.hwnd(), 1, 10);
        const INT_PTR result = sheet_.DoModal();
        EXPECT_EQ(next, steps.size()) << "steps left when the wizard ended";
        return result;
    }

    static std::function<void(HWND)> Press(int button)
    {
        return [button](HWND sheet) { EXPECT_TRUE(Step(Click(sheet, button))); };
    }
    static std::function<void(HWND)> Expect(const char* caption, bool back, bool next, bool finish)
    {
        return [=](HWND sheet) {
            WizardState state;
            ASSERT_TRUE(Step(ReadWizard(sheet, state)));
            EXPECT_EQ(state.pageCaption, caption);
            EXPECT_EQ(std::make_tuple(state.back, state.next, state.finish), std::make_tuple(back, next, finish))
                << "on " << caption;
        };
    }

    Calls calls_;
    Page a_, b_, c_;
    CPropertySheet sheet_{"Send It"};
};

TEST_F(WizardTest, NextBackAndFinishTellThePagesInThePlatformsOrder)
{
    const INT_PTR result = Run({
        Expect("A", false, true, false),
        [](HWND sheet) {
            EXPECT_EQ(SendMessage(sheet, PSM_INDEXTOHWND, 1, 0), 0);  // B is made when first shown
            EXPECT_TRUE(Step(Click(sheet, ID_WIZNEXT)));
        },
        Expect("B", true, true, false),
        Press(ID_WIZBACK),
        Expect("A", false, true, false),
        Press(ID_WIZNEXT),
        Press(ID_WIZNEXT),
        Expect("C", true, false, true),
        Press(ID_WIZFINISH),
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(calls_, (Calls{"A InitDialog", "A SetActive",                                 // opening
                             "A WizardNext", "A KillActive", "B InitDialog", "B SetActive",  // Next
                             "B WizardBack", "B KillActive", "A SetActive",                  // Back
                             "A WizardNext", "A KillActive", "B SetActive",                  // Next
                             "B WizardNext", "B KillActive", "C InitDialog", "C SetActive",  // Next
                             "C WizardFinish"}));
}

TEST_F(WizardTest, PagesVetoOrChooseWhereTheWizardGoes)
{
    struct Case {
        const char* name;
        Page* page;
        const char* notification;
        LRESULT answer;
        std::vector<int> clicks;
        const char* endsOn;  // the page shown before Cancel
        Calls tail;          // the calls after the opening "A InitDialog", "A SetActive"
    } cases[] = {
        {"Next refused", &a_, "WizardNext", -1, {ID_WIZNEXT}, "A", {"A WizardNext"}},
        {"leaving refused", &a_, "KillActive", 0, {ID_WIZNEXT}, "A", {"A WizardNext", "A KillActive"}},
        {"Next names a page", &a_, "WizardNext", 103, {ID_WIZNEXT}, "C",
         {"A WizardNext", "A KillActive", "C InitDialog", "C SetActive"}},
        {"a page skipped", &b_, "SetActive", 0, {ID_WIZNEXT}, "C",
         {"A WizardNext", "A KillActive", "B InitDialog", "B SetActive", "C InitDialog", "C SetActive"}},
        {"Finish refused", &c_, "WizardFinish", 0, {ID_WIZNEXT, ID_WIZNEXT, ID_WIZFINISH}, "C",
         {"A WizardNext", "A KillActive", "B InitDialog", "B SetActive", "B WizardNext", "B KillActive",
          "C InitDialog", "C SetActive", "C WizardFinish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls_.clear();
        for (Page* page : {&a_, &b_, &c_})
            page->answers.clear();
        c.page->answers[c.notification] = c.answer;
        std::vector<std::function<void(HWND)>> steps;
        for (int click : c.clicks)
            steps.push_back(Press(click));
        steps.push_back([&](HWND sheet) {
            WizardState state;
            ASSERT_TRUE(Step(ReadWizard(sheet, state)));
            EXPECT_EQ(state.pageCaption, c.endsOn);
            calls_.push_back("cancel");
            EXPECT_TRUE(Step(Click(sheet, IDCANCEL)));
        });
        EXPECT_EQ(Run(steps), IDCANCEL);
        Calls expected{"A InitDialog", "A SetActive"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        expected.push_back("cancel");
        expected.push_back(std::string(c.endsOn) + " QueryCancel");
        for (const char* made : {"A", "B", "C"}) {
            if (std::find(expected.begin(), expected.end(), std::string(made) + " InitDialog") != expected.end())
                expected.push_back(std::string(made) + " Reset");
        }
        EXPECT_EQ(calls_, expected);
    }
}

TEST_F(WizardTest, ADisabledFinishShowsButCannotBeClickedAndCancelMayBeRefused)
{
    a_.answers["QueryCancel"] = 0;
    const INT_PTR result = Run({
        [](HWND sheet) { PostMessage(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_DISABLEDFINISH); },
        [](HWND sheet) {
            WizardState state;
            ASSERT_TRUE(Step(ReadWizard(sheet, state)));
            EXPECT_FALSE(state.finish);
            EXPECT_FALSE(state.next);
            const StepResult click = Click(sheet, ID_WIZFINISH);
            EXPECT_FALSE(click.ok);
            EXPECT_NE(click.failure.find("control 12325 is disabled"), std::string::npos) << click.failure;
            const StepResult next = Click(sheet, ID_WIZNEXT);
            EXPECT_NE(next.failure.find("control 12324 is hidden"), std::string::npos) << next.failure;
        },
        Press(IDCANCEL),  // refused by the page
        [](HWND sheet) { PostMessage(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_FINISH); },
        Press(ID_WIZFINISH),
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(calls_, (Calls{"A InitDialog", "A SetActive", "A QueryCancel", "A WizardFinish"}));
}

TEST_F(WizardTest, ReadingAWizardFailsClearlyOnADialogThatIsNone)
{
    WizardState state;
    const StepResult missing = ReadWizard(HWND{}, state);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.failure.find("no such open dialog"), std::string::npos);
    CDialog plain(Template("DIALOG 0, 0, 50, 50\nSTYLE WS_POPUP | WS_VISIBLE\nCAPTION \"Plain\""));
    ASSERT_TRUE(plain.Create());
    const StepResult none = ReadWizard(plain.m_hWnd, state);
    EXPECT_NE(none.failure.find("\"Plain\" is no wizard"), std::string::npos) << none.failure;
    plain.DestroyWindow();
    CPropertySheet empty("Empty");
    empty.SetWizardMode();
    EXPECT_EQ(empty.DoModal(), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
