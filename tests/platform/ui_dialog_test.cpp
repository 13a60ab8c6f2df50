// The dialog core: templates, the dialog's messages, default and cancel, modal loops and
// the automation interface's failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qbwin/controls.h"
#include "qbwin/dialog.h"
#include "qbwin/resources.h"
#include "qbwin/ui_automation.h"
#include "support/ui_fixture.h"

using namespace qbwin;
using qbtest::Step;
using qbtest::Template;

namespace {

// Most tests here share this template, and they rely on its order: edit 10 comes first and takes
// the first focus, and items[2] is the default button IDOK. All four controls are tab stops, so
// four tabs lead from the edit through Go, OK and Cancel back to it. The text ends in a newline,
// which lets a test append a further line of source.
constexpr const char* kAsk = R"(
DIALOG 0, 0, 120, 60
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Ask"
CONTROL "", 10, Edit, ES_AUTOHSCROLL | WS_TABSTOP, 5, 5, 100, 12
CONTROL "Go", 11, Button, BS_PUSHBUTTON | WS_TABSTOP, 5, 20, 40, 14
CONTROL "OK", IDOK, Button, BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 40, 40, 14
CONTROL "Cancel", IDCANCEL, Button, BS_PUSHBUTTON | WS_TABSTOP, 50, 40, 40, 14
)";

// A dialog procedure that records the messages it sees and ends on OK and Cancel.
struct Recorder {
    std::vector<UINT> messages;
    // Runs after the message is recorded and before the standard answers. Returning true ends the
    // handling there with 1, so a hook that only watches must return false or OK and Cancel no
    // longer close the dialog.
    std::function<bool(HWND, UINT, WPARAM, LPARAM)> extra;

    // The returned procedure holds a pointer to this Recorder, so the Recorder must stay in place
    // and outlive the dialog. Messages arrive up to WM_NCDESTROY.
    DLGPROC Proc()
    {
        return [this](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
            messages.push_back(message);
            if (extra && extra(dialog, message, wParam, lParam))
                return 1;
            if (message == WM_INITDIALOG)
                return 1;
            if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
                // The button's id becomes the result of the modal call, which is how the tests
                // tell OK from Cancel.
                EndDialog(dialog, LOWORD(wParam));
                return 1;
            }
            return 0;
        };
    }
    bool Saw(UINT message) const { return std::find(messages.begin(), messages.end(), message) != messages.end(); }
};

class DialogTest : public qbtest::VirtualTimeTest {
protected:
    // Recorded beeps outlast the dialog that caused them, so they are cleared here to keep them
    // out of the next test's count.
    void TearDown() override { ClearRecordedBeeps(); }
};

// Checks one good template field by field, then a table of broken ones, then two finer points of
// the syntax: NOT in a style and INIT lines.
TEST_F(DialogTest, TemplatesReadTheirSourceOrSayWhatIsWrong)
{
    DialogTemplate ask = Template(kAsk);
    EXPECT_EQ(ask.caption, "Ask");
    EXPECT_EQ(ask.cx, 120);
    ASSERT_EQ(ask.items.size(), 4u);
    EXPECT_EQ(ask.items[2].id, IDOK);
    // The source names only the button style and WS_TABSTOP; the parser adds WS_CHILD and
    // WS_VISIBLE to each control by itself.
    EXPECT_EQ(ask.items[2].style, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP);

    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"CAPTION \"x\"", "no DIALOG line"},
        {"DIALOG 0, 0, 10", "line 1: expected DIALOG"},
        {"DIALOG 0,0,1,1\nSTYLE WS_POPUP | WS_NONSENSE", "line 2: unknown style WS_NONSENSE"},
        {"DIALOG 0,0,1,1\nCONTROL \"a\", IDWHAT, Button, 0, 0, 0, 1, 1", "unknown control id IDWHAT"},
        {"DIALOG 0,0,1,1\nCONTROL \"open, 1, Button, 0, 0, 0, 1, 1", "a string is not closed"},
        {"DIALOG 0,0,1,1\nCONTROL \"a\", 1, Button, 0, 0, 0, 1", "expected CONTROL"},
        {"DIALOG 0,0,1,1\nWHATEVER", "unknown keyword WHATEVER"},
        {"DIALOG 0,0,1,1\nCONTROL \"\", 7, ComboBox, 0, 0,0,1,1\nINIT 7, CB_ADDSTRING", "expected INIT"},
        {"DIALOG 0,0,1,1\nCONTROL \"\", 7, ComboBox, 0, 0,0,1,1\nINIT 7, WM_SETTEXT, \"a\"",
         "line 3: unknown initialisation message WM_SETTEXT"},
        {"DIALOG 0,0,1,1\nCONTROL \"\", 7, ComboBox, 0, 0,0,1,1\nINIT 8, CB_ADDSTRING, \"a\"",
         "INIT names control 8, which the dialog does not have"},
    };
    for (const Case& c : cases) {
        DialogTemplate dialog;
        std::string error;
        EXPECT_FALSE(ParseDialogTemplate(c.source, dialog, error)) << c.source;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // NOT takes a control's implicit visibility away.
    const DialogTemplate hidden = Template("DIALOG 0,0,1,1\nCONTROL \"\", 5, Static, SS_BITMAP | NOT WS_VISIBLE, 0,0,1,1");
    // WS_CHILD remains, as NOT removes just the style it names.
    EXPECT_EQ(hidden.items[0].style, WS_CHILD | SS_BITMAP);

    // Initialisation data, in the order written.
    const DialogTemplate init = Template(
        "DIALOG 0,0,1,1\nCONTROL \"\", 7, ComboBox, CBS_DROPDOWNLIST, 0,0,1,1\n"
        "INIT 7, CB_ADDSTRING, \"b \\\"x\\\"\"\nINIT 7, CB_ADDSTRING, \"a\"");
    ASSERT_EQ(init.init.size(), 2u);
    EXPECT_EQ(init.init[0].id, 7);
    EXPECT_EQ(init.init[0].message, CB_ADDSTRING);
    // A backslash before a quote keeps the quote inside the string instead of closing it. The
    // parser stores "b" before "a" as written; sorting is left to the list that receives them.
    EXPECT_EQ(init.init[0].text, "b \"x\"");
    EXPECT_EQ(init.init[1].text, "a");
}

// Follows one login from end to end: WM_INITDIALOG fills the combo box, the hook then acts as the
// user, and its Enter brings the IDOK command in which the results are read.
TEST_F(DialogTest, ModalDialogFromALibrarysResourceIsAnnouncedAndScriptedThroughInput)
{
    const HMODULE library = LoadLibrary(QB_RES_TEST_LIBRARY);
    ASSERT_TRUE(library);
    qbtest::ScopedWindow owner;
    std::string typed;
    UINT remembered = 0;
    std::vector<std::string> seen;
    Recorder recorder;
    recorder.extra = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) {
            SendDlgItemMessage(dialog, 20040, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("sandbox"));
            SendDlgItemMessage(dialog, 20040, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("production"));
        }
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
            // The texts are read while the command is being handled, because the controls no
            // longer exist once DialogBoxParam has returned.
            typed = GetDlgItemText(dialog, 20010) + "/" + GetDlgItemText(dialog, 20011) + "/" +
                    GetDlgItemText(dialog, 20040);
            remembered = IsDlgButtonChecked(dialog, 20012);
        }
        // False hands the message on to the Recorder, whose EndDialog call closes the dialog with
        // IDOK.
        return false;
    };
    DialogHook hook([&](const DialogInfo& info) {
        seen.push_back(std::to_string(info.templateId) + " " + info.caption);
        EXPECT_EQ(info.owner, owner.hwnd());
        // A modal dialog disables its owner for as long as it is open. The check after
        // DialogBoxParam shows that the owner is enabled again.
        EXPECT_FALSE(IsWindowEnabled(owner.hwnd()));
        ControlState user;
        EXPECT_TRUE(Step(ReadControl(info.window, 20010, user)));
        EXPECT_TRUE(user.focused);
        ControlState logo;
        EXPECT_TRUE(Step(ReadControl(info.window, 20009, logo)));
        EXPECT_FALSE(logo.visible);
        ControlState servers;
        EXPECT_TRUE(Step(ReadControl(info.window, 20040, servers)));
        // The strings were added as "sandbox" then "production"; reading them back in the other
        // order shows that this combo box sorts.
        EXPECT_EQ(servers.items, (std::vector<std::string>{"production", "sandbox"}));
        EXPECT_TRUE(Step(TypeText(info.window, 20010, "ann")));
        EXPECT_TRUE(Step(TypeText(info.window, 20011, "secret")));
        EXPECT_TRUE(Step(SelectComboItem(info.window, 20040, "sandbox")));
        // The box starts unchecked, so a single click gives the BST_CHECKED seen at the end. It
        // also leaves the focus on a control that is not a push button, so the Enter below goes to
        // the default button.
        EXPECT_TRUE(Step(Click(info.window, 20012)));
        EXPECT_TRUE(Step(PressKey(info.window, VK_RETURN)));  // the default button, from a check box
    });
    EXPECT_EQ(DialogBoxParam(library, 401, owner.hwnd(), recorder.Proc()), IDOK);
    // One entry proves that the hook ran once, for a dialog carrying the resource's own id and
    // caption.
    EXPECT_EQ(seen, (std::vector<std::string>{"401 Test Login"}));
    EXPECT_EQ(typed, "ann/secret/sandbox");
    EXPECT_EQ(remembered, BST_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    EXPECT_TRUE(OpenDialogs().empty());
    // The procedure sees nothing before WM_INITDIALOG and nothing after WM_NCDESTROY, so state set
    // up in the first can be released in the last.
    EXPECT_EQ(recorder.messages.front(), WM_INITDIALOG);
    EXPECT_EQ(recorder.messages.back(), WM_NCDESTROY);
    FreeLibrary(library);
}

// Each row opens a fresh dialog, performs one way of answering it from the hook, and compares the
// modal result and the number of beeps.
TEST_F(DialogTest, DefaultAndCancelButtonsAnswerEnterEscapeAndClose)
{
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
        INT_PTR expected;
        std::size_t beeps;
    } cases[] = {
        {"enter presses the default button", [](HWND d) { PressKey(d, VK_RETURN); }, IDOK, 0},
        {"escape presses cancel", [](HWND d) { PressKey(d, VK_ESCAPE); }, IDCANCEL, 0},
        {"the close box presses cancel", [](HWND d) { CloseDialog(d); }, IDCANCEL, 0},
        {"enter on a focused push button presses it",
         [](HWND d) {
             // With the focus on Cancel, Enter presses Cancel although OK is still the template's
             // default button.
             SetFocus(GetDlgItem(d, IDCANCEL));
             PressKey(d, VK_RETURN);
         },
         IDCANCEL, 0},
        {"a new default button takes enter",
         [](HWND d) {
             // Changes the default button without moving the focus, which stays in the edit, so
             // the result depends on the default id alone.
             SendMessage(d, DM_SETDEFID, IDCANCEL, 0);
             PressKey(d, VK_RETURN);
         },
         IDCANCEL, 0},
        {"a disabled default button beeps and leaves the dialog open",
         [](HWND d) {
             // Enter now finds OK disabled: it gives the one expected beep and no result. Escape
             // is then needed to end the dialog; without it the modal loop would have no answer.
             EnableWindow(GetDlgItem(d, IDOK), false);
             PressKey(d, VK_RETURN);
             PressKey(d, VK_ESCAPE);
         },
         IDCANCEL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one test, so TearDown comes too late to separate their beeps.
        ClearRecordedBeeps();
        Recorder recorder;
        DialogHook hook([&](const DialogInfo& info) { c.act(info.window); });
        EXPECT_EQ(DialogBoxIndirectParam(Template(kAsk), HWND{}, recorder.Proc()), c.expected);
        EXPECT_EQ(RecordedBeeps().size(), c.beeps);
    }
}

// Logs the edit's focus notifications in one list with the text it holds at Cancel, so the list
// shows both the order of events and whether the text was selected.
TEST_F(DialogTest, TabMovesTheFocusWithFocusMessagesAndSelectsAnEditsText)
{
    std::vector<std::string> focus;
    Recorder recorder;
    recorder.extra = [&](HWND, UINT message, WPARAM wParam, LPARAM) {
        // The notification code is in the high word of wParam and the control's id in the low
        // word.
        if (message == WM_COMMAND && (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == EN_KILLFOCUS))
            focus.push_back(HIWORD(wParam) == EN_SETFOCUS ? "set" : "kill");
        return false;
    };
    DialogHook hook([&](const DialogInfo& info) {
        // Gives the edit some text, so that tabbing back has something to select.
        SetWindowText(GetDlgItem(info.window, 10), "abc");
        PressKey(info.window, VK_TAB);
        PressKey(info.window, VK_TAB);
        PressKey(info.window, VK_TAB);
        PressKey(info.window, VK_TAB);  // round to the edit again
        // The character replaces the selection: "abc" becomes "x". Had the text not been selected,
        // some of "abc" would still be there when Cancel is handled.
        PostInputMessage(GetDlgItem(info.window, 10), WM_CHAR, 'x', 0);
        PressKey(info.window, VK_ESCAPE);
    });
    HWND edit{};
    // The capture copies the earlier handler before the assignment replaces it, so the new one can
    // call the old one without calling itself.
    recorder.extra = [&, inner = recorder.extra](HWND d, UINT m, WPARAM w, LPARAM l) {
        // The text is logged before EndDialog is reached, while the edit still exists. That puts
        // "x" ahead of the last "kill".
        if (m == WM_COMMAND && LOWORD(w) == IDCANCEL)
            edit = GetDlgItem(d, 10), focus.push_back(GetWindowText(edit));
        return inner(d, m, w, l);
    };
    EXPECT_EQ(DialogBoxIndirectParam(Template(kAsk), HWND{}, recorder.Proc()), IDCANCEL);
    // The edit had the focus first, lost it, got it back with its text selected, and lost it
    // when the dialog closed.
    EXPECT_EQ(focus, (std::vector<std::string>{"set", "kill", "set", "x", "kill"}));
}

// Opens a second modal dialog from inside a handler of the first, once from WM_TIMER and once from
// a button's WM_COMMAND. Both must give the same order of events.
TEST_F(DialogTest, ModalLoopsNestFromATimerAndFromANotification)
{
    struct Case {
        const char* name;
        bool fromTimer;
    } cases[] = {{"timer", true}, {"notification", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> order;
        Recorder outer;
        outer.extra = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) {
            const bool opens = c.fromTimer ? message == WM_TIMER : message == WM_COMMAND && LOWORD(wParam) == 11;
            // The timer fires once. A repeating one could come again during the inner loop and
            // open yet another dialog.
            if (message == WM_INITDIALOG && c.fromTimer)
                SetTimerOnce(dialog, 7, 25);
            if (!opens)
                return false;
            // The inner Recorder may live on this handler's stack, because the modal call below
            // does not return until the inner dialog has ended.
            Recorder inner;
            order.push_back("inner opens");
            const INT_PTR answer = DialogBoxIndirectParam(Template(kAsk), dialog, inner.Proc());
            // Escape answers with IDCANCEL, which is 2; hence "inner answered 2" in the expected
            // order.
            order.push_back("inner answered " + std::to_string(answer));
            EXPECT_TRUE(IsWindowEnabled(dialog));
            // 42 is no button id of this template, so the outer result can only come from this
            // call.
            EndDialog(dialog, 42);
            return true;
        };
        // The same hook runs for both dialogs and tells them apart by how many are open. The outer
        // one is at the front of the list.
        DialogHook hook([&](const DialogInfo& info) {
            const auto open = OpenDialogs();
            order.push_back("open " + std::to_string(open.size()));
            if (open.size() == 2) {
                // The outer dialog is disabled under the inner one: a person cannot reach it.
                const StepResult blocked = Click(open.front().window, IDOK);
                EXPECT_FALSE(blocked.ok);
                EXPECT_NE(blocked.failure.find("disabled"), std::string::npos) << blocked.failure;
                PressKey(info.window, VK_ESCAPE);
            } else if (!c.fromTimer) {
                // Starts the inner dialog in the notification case. In the timer case the hook
                // leaves the outer dialog alone and the timer does it.
                Click(info.window, 11);
            }
        });
        EXPECT_EQ(DialogBoxIndirectParam(Template(kAsk), HWND{}, outer.Proc()), 42);
        EXPECT_EQ(order, (std::vector<std::string>{"open 1", "inner opens", "open 2", "inner answered 2"}));
    }
}

// Leaves a timer, a posted message and an input message pending, destroys the dialog, then runs
// the loop to see whether any of them still arrives.
TEST_F(DialogTest, ADestroyedDialogGetsNoneOfItsPendingTimersAndMessages)
{
    std::size_t afterDestroy = 0;
    bool destroyed = false;
    const HWND dialog = CreateDialogIndirectParam(
        Template(kAsk), HWND{}, [&](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
            // Tested before the flag is set, so WM_NCDESTROY itself is not counted as a late
            // message.
            if (destroyed)
                ++afterDestroy;
            if (message == WM_NCDESTROY)
                destroyed = true;
            return message == WM_INITDIALOG;
        });
    ASSERT_TRUE(dialog);
    const HWND edit = GetDlgItem(dialog, 10);
    SetTimer(dialog, 1, 10);
    PostMessage(dialog, WM_USER + 5, 0, 0);
    PostInputMessage(edit, WM_CHAR, 'a', 0);
    DestroyWindow(dialog);
    // The condition is never true, so the loop runs to its limit and returns false. The limit of
    // 100 is well past the timer's 10, which gives the timer time to show up if it had survived.
    EXPECT_FALSE(SpinUntil([] { return false; }, {100, Millis(100)}));
    EXPECT_EQ(afterDestroy, 0u);
    EXPECT_FALSE(IsWindow(edit));
}

// No hook is installed, so nothing presses a button. The loop gives up with -1, which no button
// here can return, and leaves the reason in the last error.
TEST_F(DialogTest, AModalDialogNobodyAnswersEndsInsteadOfHanging)
{
    Recorder recorder;
    EXPECT_EQ(DialogBoxIndirectParam(Template(kAsk), HWND{}, recorder.Proc()), -1);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_TRUE(OpenDialogs().empty());
}

TEST_F(DialogTest, StepsFailClearlyOnAMissingDialogOrControl)
{
    HWND none{};
    // A dialog is looked for by template id, by caption or by both; here the caption is left
    // empty.
    const StepResult missingDialog = WaitForDialog({20004, ""}, &none, {50, Millis(100)});
    EXPECT_FALSE(missingDialog.ok);
    EXPECT_NE(missingDialog.failure.find("dialog 20004 did not open"), std::string::npos);
    EXPECT_NE(missingDialog.failure.find("(no dialog is open)"), std::string::npos);

    // The extra STYLE line follows the controls, which the parser accepts: the order of lines
    // after DIALOG is not fixed.
    const HWND dialog = CreateDialogIndirectParam(Template(std::string(kAsk) + "STYLE WS_POPUP | WS_VISIBLE"),
                                                  HWND{}, [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
                                                      return m == WM_INITDIALOG;
                                                  });
    ASSERT_TRUE(dialog);
    HWND found{};
    // A dialog made from a template in memory has the id 0, so the caption is what identifies it.
    EXPECT_TRUE(Step(WaitForDialog({0, "Ask"}, &found)));
    EXPECT_EQ(found, dialog);
    EnableWindow(GetDlgItem(dialog, 11), false);
    // A password-style edit is described by its length only.
    const HWND secret = GetDlgItem(dialog, 10);
    // The new bit is added to the style read back, so the edit keeps its other styles.
    SetWindowLongPtr(secret, GWL_STYLE, GetWindowLongPtr(secret, GWL_STYLE) | ES_PASSWORD);
    SetWindowText(secret, "hunter2");
    // The steps run while this array is being filled, so the dialog has to be in its final state
    // by now. The loop only examines the results.
    struct Case {
        StepResult result;
        const char* says;
    } cases[] = {
        {Click(dialog, 999), "no control 999 in \"Ask\""},
        {Click(dialog, 11), "control 11 is disabled"},
        {SelectComboItem(dialog, 10, "x"), "control 10 is no combo box"},
        {SelectListRow(dialog, 10, 0), "no row 0 in list box 10"},
        {Click(HWND{12345}, IDOK), "no such open dialog"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result.ok) << c.says;
        // Every failure also describes the open dialogs, even when the step named a window that is
        // none of them. "hunter2" has seven characters, hence the seven stars.
        EXPECT_NE(c.result.failure.find(c.says), std::string::npos) << c.result.failure;
        // What is on screen follows: the dialog and its controls.
        EXPECT_NE(c.result.failure.find("dialog 0 \"Ask\"\n  Edit 10 \"*******\""), std::string::npos) << c.result.failure;
        EXPECT_EQ(c.result.failure.find("hunter2"), std::string::npos) << c.result.failure;
        EXPECT_NE(c.result.failure.find("Button 11 \"Go\" disabled"), std::string::npos) << c.result.failure;
    }
    DestroyWindow(dialog);
    EXPECT_TRUE(Step(WaitForDialogClosed(dialog)));
}

TEST_F(DialogTest, DialogUnitsFollowTheFontAndTheWaitCursorIsKept)
{
    const DialogTemplate ask = Template(kAsk);
    // Four units across are 6 pixels and eight units down are 13. A width of 50 is therefore 75
    // pixels, so the right edge is 6 + 75 = 81. A height of 14 gives 22.75, cut to 22, and the
    // bottom edge is 13 + 22 = 35.
    EXPECT_EQ(DialogUnitsToPixels(ask, 4, 8, 50, 14), (RECT{6, 13, 81, 35}));
    const HWND dialog = CreateDialogIndirectParam(ask, HWND{}, {});
    RECT ok;
    GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
    EXPECT_EQ(ok, DialogUnitsToPixels(ask, 5, 40, 40, 14));
    // MapDialogRect takes edges where DialogUnitsToPixels takes a size: 5 + 40 = 45 and 40 + 14 =
    // 54. Both ways must arrive at the same pixels.
    RECT mapped{5, 40, 45, 54};
    EXPECT_TRUE(MapDialogRect(dialog, &mapped));
    EXPECT_EQ(mapped, ok);
    DestroyWindow(dialog);

    // SetCursor returns the cursor it replaces. Putting that one back and finding the arrow shows
    // that the arrow was current before.
    const HCURSOR arrow = SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
    EXPECT_EQ(GetCursor(), LoadCursor(HINSTANCE{}, IDC_WAIT));
    SetCursor(arrow);
    EXPECT_EQ(GetCursor(), LoadCursor(HINSTANCE{}, IDC_ARROW));
}

}  // namespace
