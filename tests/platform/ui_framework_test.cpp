// The framework's base classes: the order of a dialog's calls, data exchange, the handler
// table with reflection, windows the framework creates, run-time classes and the status bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qbwin/framework.h"
#include "qbwin/framework_controls.h"
#include "qbwin/msgbox.h"
#include "support/ui_fixture.h"

using namespace qbwin;
using qbtest::Step;
using qbtest::Template;

namespace {

// The form behind FormDialog, Missing and Page. FormDialog exchanges 10 with a string, 11 with an
// integer and 12 with a check state, handles 13 itself and binds 14 to an OwnButton object. Its
// caption and ids are what the tests use to reach it.
constexpr const char* kForm = R"(
DIALOG 0, 0, 160, 80
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Form"
CONTROL "", 10, Edit, ES_AUTOHSCROLL | WS_TABSTOP, 5, 5, 100, 12
CONTROL "", 11, Edit, ES_AUTOHSCROLL | WS_TABSTOP, 5, 20, 100, 12
CONTROL "Keep", 12, Button, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 35, 60, 10
CONTROL "Go", 13, Button, BS_PUSHBUTTON | WS_TABSTOP, 5, 50, 40, 14
CONTROL "Own", 14, Button, BS_PUSHBUTTON | WS_TABSTOP, 50, 50, 40, 14
CONTROL "OK", IDOK, Button, BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 60, 40, 14
CONTROL "Cancel", IDCANCEL, Button, BS_PUSHBUTTON | WS_TABSTOP, 100, 40, 40, 14
)";

using Calls = std::vector<std::string>;

// A button that takes its own clicks (reflected) and a notification code of its own.
class OwnButton : public CButton {
public:
    // The handlers are entered in the constructor, before the object has a window, so they are
    // ready when DDX_Control binds it. The log is only referred to and must outlive the button.
    explicit OwnButton(Calls& calls) : calls_(calls)
    {
        MapReflectedCommand(BN_CLICKED, &OwnButton::OnClicked);
        MapReflectedNotify(kOwnCode, &OwnButton::OnOwnNotify);
    }
    // Shared by the button's table, the dialog's table and the header the dialog sends, so all
    // three agree on the code.
    static constexpr UINT kOwnCode = NotifyCode(-1000);

private:
    void OnClicked() { calls_.push_back("button took its click"); }
    // The value stored through result is what the sender of WM_NOTIFY gets back. The test
    // recognises the button's answer by the 7.
    void OnOwnNotify(NMHDR*, LRESULT* result)
    {
        calls_.push_back("button took its notification");
        *result = 7;
    }
    Calls& calls_;
};

// Writes a line to a shared log from its constructor, destructor and overrides, so a test can
// compare the whole sequence of calls. The overrides that have base work to do log first and then
// call the base, which puts a cause ahead of its effects in the log.
class FormDialog : public CDialog {
public:
    // The last argument gives the in-memory template an id. DialogInfo reports it and FindDialog
    // searches for it.
    explicit FormDialog(Calls& calls) : CDialog(Template(kForm), nullptr, 4711), calls_(calls), own_(calls)
    {
        calls_.push_back("constructed");
        MapCommand(13, BN_CLICKED, &FormDialog::OnGo);
        // This and the WM_NOTIFY entry below cover a button that also reflects the same codes. The
        // expected log holds no "parent saw Own", so a reflected handler keeps the message from
        // the parent's table.
        MapCommand(14, BN_CLICKED, &FormDialog::OnOwnSeenByParent);
        MapNotify(14, OwnButton::kOwnCode, &FormDialog::OnOwnNotifySeenByParent);
        MapMessage(WM_USER + 100, &FormDialog::OnStep);
    }
    ~FormDialog() override { calls_.push_back("destroyed"); }

    // These starting values go into the controls when the dialog opens. Cancel must leave them as
    // they were at that point.
    std::string name = "initial";
    int count = 3;
    int keep = 1;

protected:
    // One function serves both directions: the flag in dx decides whether each DDX call reads the
    // control or fills it, so a field is listed once.
    void DoDataExchange(CDataExchange* dx) override
    {
        calls_.push_back(dx->m_bSaveAndValidate ? "exchange from the controls" : "exchange into the controls");
        DDX_Text(dx, 10, name);
        DDX_Text(dx, 11, count);
        DDX_Check(dx, 12, keep);
        // The first exchange attaches own_ to control 14. Before that the object has no window and
        // can take none of the button's messages.
        DDX_Control(dx, 14, own_);
    }
    bool OnInitDialog() override
    {
        calls_.push_back("OnInitDialog");
        // The base call runs the exchange into the controls, which is why that line follows
        // "OnInitDialog" in the log. After it the controls hold the fields' values.
        const bool result = CDialog::OnInitDialog();
        SetTimer(1, 25);
        return result;
    }
    void OnTimer(UINT_PTR id) override
    {
        calls_.push_back("OnTimer " + std::to_string(id));
        // SetTimer repeats until it is killed; stopping it here keeps the log to one "OnTimer 1".
        KillTimer(id);
    }
    void OnOK() override
    {
        calls_.push_back("OnOK");
        // The base reads the controls back and closes the dialog only if that succeeds, so a field
        // with bad input keeps it open.
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        calls_.push_back("OnCancel");
        // Ends the dialog without an exchange, so whatever was typed is dropped.
        CDialog::OnCancel();
    }
    void OnDestroy() override
    {
        calls_.push_back("OnDestroy");
        CDialog::OnDestroy();
    }
    // The last call the dialog gets for its window. The object belongs to the test's stack and
    // lives on, so it is not deleted here.
    void PostNcDestroy() override { calls_.push_back("PostNcDestroy"); }

private:
    void OnGo() { calls_.push_back("parent saw Go"); }
    void OnOwnSeenByParent() { calls_.push_back("parent saw Own"); }
    void OnOwnNotifySeenByParent(NMHDR*, LRESULT*) { calls_.push_back("parent saw Own's notification"); }
    LRESULT OnStep(WPARAM step, LPARAM)
    {
        calls_.push_back("step " + std::to_string(step));
        // The header names the button as the sender, which is how the framework finds the object
        // to reflect to. SendMessage returns only when the notification has been handled, so the
        // header can be a local.
        NMHDR header{own_.m_hWnd, 14, OwnButton::kOwnCode};
        calls_.push_back("notification answered " +
                         std::to_string(SendMessage(WM_NOTIFY, 14, reinterpret_cast<LPARAM>(&header))));
        return 0;
    }

    Calls& calls_;
    OwnButton own_;
};

class FrameworkTest : public qbtest::VirtualTimeTest {};

// The hook queues all the user's actions as soon as the dialog opens, a second window closes it
// later, and the complete log is compared at the end.
TEST_F(FrameworkTest, ADialogsCallsComeInTheFrameworksOrder)
{
    struct Case {
        const char* name;
        int close;  // the button that ends it
        INT_PTR result;
        Calls ending;
    } cases[] = {
        {"OK exchanges the data back", IDOK, IDOK, {"OnOK", "exchange from the controls"}},
        {"Cancel leaves the fields", IDCANCEL, IDCANCEL, {"OnCancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the block below, so the log is still there after the dialog's
        // destructor has written its line.
        Calls calls;
        INT_PTR result = 0;
        std::string name, text;
        {
            FormDialog dialog(calls);
            DialogHook hook([&](const DialogInfo& info) {
                EXPECT_EQ(info.templateId, 4711);
                ControlState field;
                EXPECT_TRUE(Step(ReadControl(info.window, 10, field)));
                // Read before anything is typed, so it shows what the first exchange put into the
                // control.
                text = field.text;
                // Empties the field, so that the result is "typed" and not a mixture with
                // "initial".
                SetDlgItemText(info.window, 10, "");
                EXPECT_TRUE(Step(TypeText(info.window, 10, "typed")));
                // keep starts at 1, so this click clears the box. OK brings back 0, while Cancel
                // leaves the field at 1.
                EXPECT_TRUE(Step(Click(info.window, 12)));
                EXPECT_TRUE(Step(Click(info.window, 13)));
                EXPECT_TRUE(Step(Click(info.window, 14)));
                // Posted after the clicks on 13 and 14, yet logged before them. wParam 5 becomes
                // "step 5".
                PostMessage(info.window, WM_USER + 100, 5, 0);
                // The closer's timer is set for 50, so the dialog is gone before this one is due
                // and no "OnTimer 99" is logged.
                SetTimerOnce(info.window, 99, 100);  // the close comes after the dialog's own timer
            });
            // The closing click, once the dialog's timer has run.
            qbtest::ScopedWindow closer([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                if (m == WM_TIMER) {
                    EXPECT_TRUE(Step(Click(FindDialog({4711, ""}), c.close)));
                }
                return DefWindowProc(w, m, wp, lp);
            });
            // 50 is later than the 25 the dialog sets in OnInitDialog, so "OnTimer 1" comes before
            // the closing calls.
            SetTimerOnce(closer.hwnd(), 1, 50);
            result = dialog.DoModal();
            calls.push_back("DoModal returned");
            name = dialog.name;
            // The object outlives its window: the handle is empty after DoModal, but the fields
            // can still be read.
            EXPECT_EQ(dialog.m_hWnd, HWND{});
            EXPECT_EQ(dialog.keep, c.close == IDOK ? 0 : 1);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(text, "initial");
        EXPECT_EQ(name, c.close == IDOK ? "typed" : "initial");
        // The posted step goes before the clicks (input), both before the timer.
        Calls expected{"constructed", "OnInitDialog", "exchange into the controls", "step 5",
                       "button took its notification", "notification answered 7", "parent saw Go",
                       "button took its click", "OnTimer 1"};
        // The two cases differ only in these lines; the calls before and after them must be the
        // same.
        expected.insert(expected.end(), c.ending.begin(), c.ending.end());
        for (const char* last : {"OnDestroy", "PostNcDestroy", "DoModal returned", "destroyed"})
            expected.emplace_back(last);
        EXPECT_EQ(calls, expected);
    }
}

// The first OK fails on the integer field and raises a message box, which boxHook answers. A later
// timer checks the focus, corrects the text and presses OK again.
TEST_F(FrameworkTest, AFailedExchangeKeepsTheDialogOpenWithTheFocusOnTheField)
{
    Calls calls;
    FormDialog dialog(calls);
    std::vector<std::string> boxes;
    MessageBoxHook boxHook([&](const MessageBoxInfo& box) {
        boxes.push_back(box.text);
        // The message box is modal too, so the click on OK cannot finish until the box is
        // answered.
        PressMessageBoxButton(box.window, IDOK);
    });
    int oks = 0;
    DialogHook hook([&](const DialogInfo& info) {
        // Leaves any dialog other than the form alone, so the bad text and the first click are
        // given once.
        if (info.templateId != 4711)
            return;
        SendDlgItemMessage(info.window, 11, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("twelve"));
        EXPECT_TRUE(Step(Click(info.window, IDOK)));
    });
    qbtest::ScopedWindow fixer([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_TIMER) {
            const HWND form = FindDialog({4711, ""});
            // The failed exchange has put the focus on the field it could not read, so the user
            // can correct it at once.
            EXPECT_EQ(GetFocus(), GetDlgItem(form, 11));
            ++oks;
            // Blanks around the number are accepted: " 12 " is read as 12.
            SetDlgItemText(form, 11, " 12 ");
            EXPECT_TRUE(Step(Click(form, IDOK)));
        }
        return DefWindowProc(w, m, wp, lp);
    });
    // Late enough for the first attempt to be over. That the form is still there to be found shows
    // that OK did not close it.
    SetTimerOnce(fixer.hwnd(), 1, 200);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(boxes, std::vector<std::string>{"Please enter an integer."});
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(dialog.count, 12);
}

TEST_F(FrameworkTest, AnExchangeWithAMissingControlFailsWithItsError)
{
    class Missing : public CDialog {
    public:
        Missing() : CDialog(Template(kForm)) {}
        void DoDataExchange(CDataExchange* dx) override
        {
            std::string text;
            // The form has no control 999, so the exchange cannot succeed in either direction.
            DDX_Text(dx, 999, text);
        }
    };
    Missing dialog;
    ASSERT_TRUE(dialog.Create());
    // Clears what earlier calls may have left, so the error checked below comes from UpdateData.
    SetLastError(0);
    EXPECT_FALSE(dialog.UpdateData(true));
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
    EXPECT_EQ(CDialog(12345).DoModal(), -1);  // no such template in the program
}

// The template's initialisation data is in the lists before the first exchange, sorted
// where the list sorts; a dialog made without the framework gets none of it.
TEST_F(FrameworkTest, InitialisationDataFillsTheListsBeforeTheExchange)
{
    constexpr const char* kLists = R"(
DIALOG 0, 0, 100, 60
STYLE WS_POPUP
CONTROL "", 20, ComboBox, CBS_DROPDOWNLIST | CBS_SORT, 5, 5, 60, 40
CONTROL "", 21, ListBox, LBS_NOTIFY, 5, 20, 60, 30
INIT 20, CB_ADDSTRING, "sandbox"
INIT 20, CB_ADDSTRING, "production"
INIT 21, LB_ADDSTRING, "second"
INIT 21, LB_ADDSTRING, "first"
)";
    class Lists : public CDialog {
    public:
        Lists() : CDialog(Template(kLists)) {}
        void DoDataExchange(CDataExchange* dx) override
        {
            DDX_Control(dx, 20, box);
            DDX_Control(dx, 21, list);
            // Counted inside the exchange, after both objects are attached. Counting after Create
            // would not show whether the lists were filled in time.
            countsAtExchange = {box.GetCount(), list.GetCount()};
        }
        CComboBox box;
        CListBox list;
        // -1 can be no real count, so the pair also reveals an exchange that never ran.
        std::pair<int, int> countsAtExchange{-1, -1};
    };
    Lists dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.countsAtExchange, std::make_pair(2, 2));
    // The combo box has CBS_SORT, so "production" comes first although it was added second. The
    // list box has no sorting style and keeps "second" before "first".
    EXPECT_EQ(dialog.box.GetLBText(0), "production");
    EXPECT_EQ(dialog.box.GetLBText(1), "sandbox");
    // Filling the list selects nothing; a dialog that wants a first choice has to set it.
    EXPECT_EQ(dialog.box.GetCurSel(), -1);
    EXPECT_EQ(dialog.list.GetText(0), "second");
    EXPECT_EQ(dialog.list.GetText(1), "first");

    const HWND plain = CreateDialogIndirectParam(Template(kLists), HWND{}, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR {
        return 0;
    });
    ASSERT_TRUE(plain);
    EXPECT_EQ(SendDlgItemMessage(plain, 20, CB_GETCOUNT, 0, 0), 0);
    DestroyWindow(plain);
}

// A window the framework makes sees WM_CREATE; one that deletes itself does so after its
// last message; a handle without an object gets a wrapper that does not destroy it.
TEST_F(FrameworkTest, CreatedWindowsSeeTheirFirstAndLastMessages)
{
    // Deletes itself, so it must be made with new and not be touched once its window is gone. Its
    // log lives outside it and can still be read then.
    struct Tracked : CWnd {
        Calls* calls = nullptr;
        int OnCreate(CREATESTRUCT* create) override
        {
            calls->push_back("OnCreate " + std::to_string(create->lpCreateParams));
            // The base's answer decides whether creation goes on; by Windows convention -1 from
            // WM_CREATE abandons the window.
            return CWnd::OnCreate(create);
        }
        void OnDestroy() override { calls->push_back("OnDestroy"); }
        void PostNcDestroy() override
        {
            calls->push_back("PostNcDestroy");
            // Safe only as the very last statement, since no member may be used after it.
            delete this;
        }
    };
    RegisterControls();
    Calls calls;
    qbtest::ScopedWindow parent;
    auto* tracked = new Tracked;
    // Must be set before CreateEx, which calls OnCreate before it returns.
    tracked->calls = &calls;
    ASSERT_TRUE(tracked->CreateEx(0, WC_EDIT, "x", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 10},
                                  CWnd::FromHandle(parent.hwnd()), 5, 42));
    // Copied out of the object, because the object is deleted along with the window.
    const HWND edit = tracked->m_hWnd;
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), tracked);
    EXPECT_EQ(GetClassName(edit), WC_EDIT);
    EXPECT_EQ(SendMessage(edit, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL, DLGC_HASSETSEL);  // the class's procedure
    // Destroying the parent destroys the child as well, and with it the Tracked object, though
    // neither is named here. The 42 in the log is the last argument given to CreateEx.
    DestroyWindow(parent.hwnd());
    EXPECT_EQ(calls, (Calls{"OnCreate 42", "OnDestroy", "PostNcDestroy"}));

    qbtest::ScopedWindow plain;
    // FromHandle makes a wrapper when no object is attached and returns the same one when asked
    // again. FromHandlePermanent returns only attached objects, so it gives null for this window.
    CWnd* wrapper = CWnd::FromHandle(plain.hwnd());
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain.hwnd()), nullptr);
    EXPECT_EQ(CWnd::FromHandle(plain.hwnd()), wrapper);
    EXPECT_FALSE(CWnd().CreateEx(0, "NoSuchClass", "", 0, RECT{}, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

class Page : public CDialog {
public:
    Page() : CDialog(Template(kForm)) {}
    // Links Page to CDialog, so IsKindOf can walk up the bases. Page can be built without
    // arguments, which is what CreateObject needs.
    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<Page, CDialog>("Page"); }
    // Virtual, so a call through a base pointer still finds the class of the actual object.
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
};

TEST_F(FrameworkTest, RunTimeClassesKnowTheirBasesAndMakeObjectsByName)
{
    Page page;
    EXPECT_STREQ(page.GetRuntimeClass()->m_lpszClassName, "Page");
    EXPECT_TRUE(page.IsKindOf(CDialog::GetThisClass()));
    EXPECT_TRUE(page.IsKindOf(CWnd::GetThisClass()));
    EXPECT_TRUE(page.IsKindOf(CObject::GetThisClass()));
    EXPECT_FALSE(page.IsKindOf(CEdit::GetThisClass()));
    // The caller owns the object CreateObject returns, so it goes straight into a unique_ptr.
    std::unique_ptr<CObject> made(Page::GetThisClass()->CreateObject());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsKindOf(Page::GetThisClass()));
    EXPECT_EQ(CDialog::GetThisClass()->CreateObject(), nullptr);  // needs a template
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

// Lays out several sets of panes in one host dialog and compares each pane's edges with the client
// area's width.
TEST_F(FrameworkTest, StatusBarPanesKeepTheirWidthsAndTheStretchingOneTakesTheRest)
{
    const DialogTemplate host = Template("DIALOG 0, 0, 200, 100\nSTYLE WS_POPUP\nCAPTION \"Host\"");
    CDialog dialog(host);
    ASSERT_TRUE(dialog.Create());
    RECT client;
    dialog.GetClientRect(&client);
    struct Case {
        const char* name;
        std::vector<std::pair<UINT, int>> panes;  // style, width
        // A fixed pane takes 4 pixels more than the width it was given: 100 ends at 104. In the
        // second case the outer panes take 54 and 34, so with a client width of 300 the stretching
        // one would run from 54 to 266. When the fixed panes need more than the bar has, they are
        // cut at its edge and the stretching pane is left empty.
        std::vector<std::pair<LONG, LONG>> spans;  // left, right of each pane
    } cases[] = {
        {"fixed then stretching", {{SBPS_NORMAL, 100}, {SBPS_STRETCH, 0}}, {{0, 104}, {104, client.right}}},
        {"stretching between fixed", {{SBPS_NORMAL, 50}, {SBPS_STRETCH, 0}, {SBPS_NORMAL, 30}},
         {{0, 54}, {54, client.right - 34}, {client.right - 34, client.right}}},
        {"wider than the bar", {{SBPS_NORMAL, 1000}, {SBPS_STRETCH, 0}}, {{0, client.right}, {client.right, client.right}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStatusBar bar;
        ASSERT_TRUE(bar.Create(&dialog));
        std::vector<UINT> ids;
        for (std::size_t i = 0; i < c.panes.size(); ++i)
            ids.push_back(static_cast<UINT>(20001 + i));
        // Creates the panes. SetPaneInfo addresses them by index, so it has to come after.
        ASSERT_TRUE(bar.SetIndicators(ids.data(), static_cast<int>(ids.size())));
        for (std::size_t i = 0; i < c.panes.size(); ++i)
            bar.SetPaneInfo(static_cast<int>(i), ids[i], c.panes[i].first, c.panes[i].second);
        // Moves the bar to the bottom of the dialog and gives it the full width; the pane edges
        // below depend on that width.
        RepositionBars(dialog, AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST);
        RECT at;
        bar.GetWindowRect(&at);
        // GetWindowRect gives screen coordinates, while client is relative to the dialog.
        dialog.ScreenToClient(&at);
        EXPECT_EQ(at.bottom, client.bottom);
        EXPECT_EQ(at.Width(), client.right);
        for (std::size_t i = 0; i < c.spans.size(); ++i) {
            RECT pane;
            bar.GetItemRect(static_cast<int>(i), &pane);
            EXPECT_EQ(std::make_pair(pane.left, pane.right), c.spans[i]) << "pane " << i;
        }
        // Ids start at 20001 for pane 0, so 20002 is pane 1, which every case has.
        EXPECT_EQ(bar.CommandToIndex(20002), 1);
        EXPECT_TRUE(bar.SetPaneText(1, "Sending..."));
        EXPECT_EQ(bar.GetPaneText(1), "Sending...");
        std::vector<char> shown(32);
        // Asks the window itself, to show that the text reached the control and not just the
        // object. The buffer has to hold the text and its closing null.
        bar.SendMessage(SB_GETTEXT, 1, reinterpret_cast<LPARAM>(shown.data()));
        EXPECT_STREQ(shown.data(), "Sending...");
        // No case has a pane 9, so setting its text fails.
        EXPECT_FALSE(bar.SetPaneText(9, "none"));
    }
    dialog.DestroyWindow();
}

}  // namespace

namespace {

// A resize asks a window a person could size for its limits and keeps to them; a fixed popup
// is not asked.
TEST_F(FrameworkTest, AResizeKeepsToTheMinimumTrackingSizeTheWindowGives)
{
    class Sized : public CDialog {
    public:
        // A nonzero style gives the sizing frame, zero a plain caption. The value itself is not
        // put into the template, only the matching style name.
        explicit Sized(DWORD style)
            : CDialog(Template("DIALOG 0, 0, 100, 60\nSTYLE WS_POPUP | " + std::string(style ? "WS_THICKFRAME" : "WS_CAPTION") +
                               "\nCAPTION \"Sized\""))
        {
        }
        // Counts the questions from creation onwards. The expected 1 therefore also shows that
        // creating the dialog does not ask.
        int asked = 0;

    protected:
        void OnGetMinMaxInfo(MINMAXINFO* info) override
        {
            ++asked;
            // Sets the minimum only and leaves the other limits as they came in, including the
            // largest size.
            info->ptMinTrackSize = POINT{150, 90};
        }
    };
    struct Case {
        const char* name;
        DWORD frame;
        SIZE wanted;
        SIZE got;
        // How often the limits were requested in all: once for a window with a sizing frame, never
        // for one without.
        int asked;
    } cases[] = {
        {"sizing frame, too small", WS_THICKFRAME, {100, 50}, {150, 90}, 1},
        {"sizing frame, large enough", WS_THICKFRAME, {300, 200}, {300, 200}, 1},
        {"sizing frame, past the screen", WS_THICKFRAME, {5000, 200}, {1024, 200}, 1},
        {"fixed popup", 0, {100, 50}, {100, 50}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sized dialog(c.frame);
        ASSERT_TRUE(dialog.Create());
        dialog.MoveWindow(0, 0, c.wanted.cx, c.wanted.cy);
        RECT rect;
        dialog.GetWindowRect(&rect);
        // Each side is limited on its own: 100 by 50 is raised to 150 by 90, and 5000 by 200 is
        // cut to 1024 by 200. The fixed popup keeps 100 by 50, below the minimum it was never
        // asked for.
        EXPECT_EQ((SIZE{rect.Width(), rect.Height()}), c.got);
        EXPECT_EQ(dialog.asked, c.asked);
        dialog.DestroyWindow();
    }
}

}  // namespace
