// The platform's controls, one table per kind, driven through a person's input where a
// person could do it and through their messages otherwise.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qbwin/controls.h"
#include "qbwin/dialog.h"
#include "qbwin/ui_automation.h"
#include "support/ui_fixture.h"

using namespace qbwin;
using qbtest::Step;
using qbtest::Template;

namespace {

// A shown modeless dialog holding one control (id 100) that records what its control tells.
class ControlTest : public qbtest::VirtualTimeTest {
public:
    void Open(const std::string& control)
    {
        const std::string source = "DIALOG 0, 0, 200, 100\nSTYLE WS_POPUP | WS_VISIBLE | WS_CAPTION\nCAPTION \"Host\"\n"
                                   "CONTROL " + control + "\n";
        dialog_ = CreateDialogIndirectParam(Template(source), HWND{}, [this](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
            if (m == WM_COMMAND && LOWORD(w) == 100)
                told_.push_back(HIWORD(w));
            return m == WM_INITDIALOG;
        });
        ASSERT_TRUE(dialog_);
        control_ = GetDlgItem(dialog_, 100);
        told_.clear();  // the focus it took on opening
    }
    void TearDown() override
    {
        if (IsWindow(dialog_))
            DestroyWindow(dialog_);
        ClearRecordedBeeps();
        told_.clear();
    }
    // Delivers what the steps posted, as the dialog's loop would.
    void Deliver()
    {
        SpinUntil([] { return false; }, {1000, Millis(1000)});
    }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessage(control_, message, wParam, lParam); }
    LRESULT SendText(UINT message, WPARAM wParam, const char* text)
    {
        return Send(message, wParam, reinterpret_cast<LPARAM>(text));
    }
    ControlState Read()
    {
        ControlState state;
        EXPECT_TRUE(Step(ReadControl(dialog_, 100, state)));
        return state;
    }

    HWND dialog_{};
    HWND control_{};
    std::vector<UINT> told_;
};

TEST_F(ControlTest, EditTypingFollowsItsStyleLimitAndSelection)
{
    struct Case {
        const char* name;
        const char* style;
        std::function<void(ControlTest&)> setup;
        std::string typed;
        std::string expected;
        std::size_t changes;  // EN_CHANGE told
        std::size_t beeps;
    } cases[] = {
        {"plain", "ES_AUTOHSCROLL", {}, "abc", "abc", 3, 0},
        {"backspace", "ES_AUTOHSCROLL", {}, "ab\bc", "ac", 4, 0},
        {"read-only takes nothing", "ES_READONLY", {}, "abc", "", 0, 0},
        {"limit", "0", [](ControlTest& t) { t.Send(EM_LIMITTEXT, 2); }, "abc", "ab", 2, 1},
        {"number", "ES_NUMBER", {}, "1a2", "12", 2, 1},
        {"upper case", "ES_UPPERCASE", {}, "aBc", "ABC", 3, 0},
        {"typing replaces the selection",
         "0",
         [](ControlTest& t) {
             SetWindowText(t.control_, "hello");
             t.Send(EM_SETSEL, 1, 4);
         },
         "E", "hEo", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(std::string("\"\", 100, Edit, ") + c.style + " | WS_TABSTOP, 5, 5, 100, 12");
        if (c.setup)
            c.setup(*this);
        told_.clear();
        EXPECT_TRUE(Step(TypeText(dialog_, 100, c.typed)));
        Deliver();
        EXPECT_EQ(Read().text, c.expected);
        EXPECT_EQ(std::count(told_.begin(), told_.end(), EN_CHANGE), static_cast<long>(c.changes));
        EXPECT_EQ(RecordedBeeps().size(), c.beeps);
        TearDown();
    }
}

TEST_F(ControlTest, EditMessagesSetTextSelectionPasswordAndReadOnly)
{
    Open("\"start\", 100, Edit, ES_PASSWORD, 5, 5, 100, 12");
    EXPECT_EQ(Send(EM_GETPASSWORDCHAR), '*');
    EXPECT_TRUE(SetWindowText(control_, "secret"));
    EXPECT_EQ(told_, (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));  // set text is told too
    Send(EM_SETSEL, 0, -1);
    DWORD start = 9, end = 9;
    Send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u);
    SendText(EM_REPLACESEL, 0, "pw");
    EXPECT_EQ(GetWindowText(control_), "pw");
    EXPECT_EQ(Send(EM_GETMODIFY), 1);
    Send(EM_SETREADONLY, 1);
    EXPECT_TRUE(GetWindowLongPtr(control_, GWL_STYLE) & ES_READONLY);
    Send(WM_CHAR, 'x');
    EXPECT_EQ(GetWindowText(control_), "pw");
}

TEST_F(ControlTest, ButtonsAndCheckBoxesClickAndCheck)
{
    struct Case {
        const char* name;
        const char* style;
        int clicks;
        UINT check;
        std::size_t clicked;
    } cases[] = {
        {"push button", "BS_PUSHBUTTON", 1, BST_UNCHECKED, 1},
        {"automatic check box", "BS_AUTOCHECKBOX", 1, BST_CHECKED, 1},
        {"automatic check box twice", "BS_AUTOCHECKBOX", 2, BST_UNCHECKED, 2},
        {"plain check box leaves the check to its owner", "BS_CHECKBOX", 1, BST_UNCHECKED, 1},
        {"three states", "BS_AUTO3STATE", 2, BST_INDETERMINATE, 2},
        {"group box is no button", "BS_GROUPBOX", 1, BST_UNCHECKED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(std::string("\"B\", 100, Button, ") + c.style + ", 5, 5, 50, 14");
        for (int i = 0; i < c.clicks; ++i)
            EXPECT_TRUE(Step(Click(dialog_, 100)));
        Deliver();
        EXPECT_EQ(Read().check, c.check);
        EXPECT_EQ(static_cast<std::size_t>(std::count(told_.begin(), told_.end(), BN_CLICKED)), c.clicked);
        TearDown();
    }
    Open("\"B\", 100, Button, BS_AUTOCHECKBOX, 5, 5, 50, 14");
    EXPECT_TRUE(CheckDlgButton(dialog_, 100, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog_, 100), BST_CHECKED);
    EXPECT_TRUE(told_.empty());  // a check set by message is told to no one
}

TEST_F(ControlTest, ComboBoxesSortAddedItemsAndTellAPersonsChoices)
{
    Open("\"\", 100, ComboBox, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP, 5, 5, 80, 60");
    SendText(CB_ADDSTRING, 0, "sandbox");
    SendText(CB_ADDSTRING, 0, "production");
    EXPECT_EQ(SendText(CB_INSERTSTRING, 0, "zeta"), 0);  // inserting never sorts
    EXPECT_EQ(SendText(CB_INSERTSTRING, 9, "nowhere"), CB_ERR);
    Send(CB_SETITEMDATA, 1, 77);
    EXPECT_EQ(Read().items, (std::vector<std::string>{"zeta", "production", "sandbox"}));
    EXPECT_EQ(Send(CB_GETITEMDATA, 1), 77);

    struct Case {
        const char* name;
        std::function<LRESULT(ControlTest&)> act;
        LRESULT answer;
        int selection;
        std::string text;
    } cases[] = {
        {"prefix select ignores case", [](ControlTest& t) { return t.SendText(CB_SELECTSTRING, WPARAM(-1), "SAND"); }, 2, 2, "sandbox"},
        {"select string starts after the index and wraps", [](ControlTest& t) { return t.SendText(CB_SELECTSTRING, 2, "z"); }, 0, 0, "zeta"},
        {"no match leaves the selection", [](ControlTest& t) { return t.SendText(CB_SELECTSTRING, 0, "staging"); }, CB_ERR, 0, "zeta"},
        {"exact find", [](ControlTest& t) { return t.SendText(CB_FINDSTRINGEXACT, WPARAM(-1), "Production"); }, 1, 0, "zeta"},
        {"set past the end clears", [](ControlTest& t) { return t.Send(CB_SETCURSEL, 5); }, CB_ERR, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.act(*this), c.answer);
        EXPECT_EQ(Read().selection, c.selection);
        EXPECT_EQ(GetWindowText(control_), c.text);
    }
    EXPECT_TRUE(told_.empty());  // nothing set by message is told

    // Arrow keys on the closed list move the selection and tell it.
    SetFocus(control_);
    PressKey(dialog_, VK_DOWN);
    PressKey(dialog_, VK_DOWN);
    Deliver();
    EXPECT_EQ(Read().selection, 1);
    EXPECT_EQ(told_, (std::vector<UINT>{CBN_SELCHANGE, CBN_SELCHANGE}));

    // A drop-down choice; the drop-down handler may change the rows first.
    told_.clear();
    EXPECT_TRUE(Step(SelectComboItem(dialog_, 100, "sandbox")));
    Deliver();
    EXPECT_EQ(told_, (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_EQ(GetWindowText(control_), "sandbox");

    // Dropped and closed without a choice.
    told_.clear();
    Click(dialog_, 100);
    PressKey(dialog_, VK_ESCAPE);
    Deliver();
    EXPECT_EQ(told_, (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_TRUE(IsWindow(dialog_));  // Escape went to the open list, not to the dialog

    // A typed letter selects the next item that begins with it.
    told_.clear();
    PostInputMessage(control_, WM_CHAR, 'p', 0);
    Deliver();
    EXPECT_EQ(GetWindowText(control_), "production");
    EXPECT_EQ(told_, (std::vector<UINT>{CBN_SELCHANGE}));
}

TEST_F(ControlTest, ListBoxesAddInsertDeleteAndTellClicks)
{
    Open("\"\", 100, ListBox, LBS_NOTIFY | LBS_SORT, 5, 5, 80, 60");
    SendText(LB_ADDSTRING, 0, "b");
    SendText(LB_ADDSTRING, 0, "a");
    SendText(LB_INSERTSTRING, 0, "c");
    SendText(LB_INSERTSTRING, 0, "");  // an empty line is a row too
    EXPECT_EQ(Read().items, (std::vector<std::string>{"", "c", "a", "b"}));
    Send(LB_SETCURSEL, 2);
    EXPECT_EQ(Send(LB_DELETESTRING, 0), 3);
    EXPECT_EQ(Read().selection, 1);  // it moved up with its row
    EXPECT_TRUE(Step(SelectListRow(dialog_, 100, 2)));
    Deliver();
    EXPECT_EQ(Read().selection, 2);
    EXPECT_EQ(told_, (std::vector<UINT>{LBN_SELCHANGE}));
    EXPECT_EQ(Send(LB_GETTEXTLEN, 7), LB_ERR);
}

TEST_F(ControlTest, ProgressBarsKeepTheirPositionInside16And32BitRanges)
{
    Open("\"\", 100, msctls_progress32, WS_BORDER, 5, 5, 100, 12");
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
        int position, low, high;
    } cases[] = {
        {"default range", PBM_SETPOS, 50, 0, 0, 50, 0, 100},
        {"past the top is the top", PBM_SETPOS, 150, 0, 50, 100, 0, 100},
        {"16-bit range answers the old one", PBM_SETRANGE, 0, MAKELPARAM(0, 6), MAKELPARAM(0, 100), 6, 0, 6},
        {"delta", PBM_DELTAPOS, WPARAM(-2), 0, 6, 4, 0, 6},
        {"32-bit range", PBM_SETRANGE32, 0, 100000, MAKELPARAM(0, 6), 4, 0, 100000},
        {"32-bit position", PBM_SETPOS, 70000, 0, 4, 70000, 0, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Send(c.message, c.wParam, c.lParam), c.answer);
        const ControlState state = Read();
        EXPECT_EQ(state.position, c.position);
        EXPECT_EQ(state.low, c.low);
        EXPECT_EQ(state.high, c.high);
    }
}

TEST_F(ControlTest, StatusBarsDockAtTheBottomWithPartsTextsAndRectangles)
{
    Open("\"\", 100, msctls_statusbar32, 0, 0, 0, 0, 0");
    RECT dialog, bar;
    GetClientRect(dialog_, &dialog);
    GetWindowRect(control_, &bar);
    MapWindowPoints(HWND{}, dialog_, &bar);
    EXPECT_EQ(bar, (RECT{0, dialog.bottom - kStatusBarHeight, dialog.right, dialog.bottom}));

    const int edges[] = {100, -1};
    EXPECT_EQ(Send(SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges)), 1);
    SendText(SB_SETTEXT, 1, "Connecting...");
    EXPECT_EQ(Read().items, (std::vector<std::string>{"", "Connecting..."}));
    struct Case {
        WPARAM part;
        RECT expected;
    } cases[] = {
        {0, {0, kStatusBarBorder, 100, kStatusBarHeight - kStatusBarBorder}},
        {1, {100, kStatusBarBorder, dialog.right, kStatusBarHeight - kStatusBarBorder}},  // stretches
    };
    for (const Case& c : cases) {
        RECT part;
        EXPECT_EQ(Send(SB_GETRECT, c.part, reinterpret_cast<LPARAM>(&part)), 1);
        EXPECT_EQ(part, c.expected);
    }
    RECT none;
    EXPECT_EQ(Send(SB_GETRECT, 2, reinterpret_cast<LPARAM>(&none)), 0);

    // The parent grows: the bar follows its bottom edge.
    SetWindowPos(dialog_, HWND_TOP, 0, 0, dialog.right, dialog.bottom + 20, SWP_NOMOVE);
    SendMessage(control_, WM_SIZE, 0, 0);
    GetWindowRect(control_, &bar);
    MapWindowPoints(HWND{}, dialog_, &bar);
    EXPECT_EQ(bar.bottom, dialog.bottom + 20);
}

}  // namespace
