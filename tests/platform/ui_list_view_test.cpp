// The list view: its geometry (hit tests, rectangles, scrolling) against the rows, header
// and columns it lays out; selection and clicks through a person's input; callback texts and
// images; label editing; and the automation steps on rows and cells.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qbwin/dialog.h"
#include "qbwin/framework_lists.h"
#include "qbwin/gdi.h"
#include "qbwin/list_view.h"
#include "qbwin/ui_automation.h"
#include "support/ui_fixture.h"

using namespace qbwin;
using qbtest::Step;
using qbtest::Template;

namespace {

struct Told {
    Told(UINT c, int i = -1, int s = 0, UINT n = 0, UINT o = 0, std::string t = {})
        : code(c), item(i), subItem(s), newState(n), oldState(o), text(std::move(t))
    {
    }
    UINT code = 0;
    int item = -1;
    int subItem = 0;
    UINT newState = 0;
    UINT oldState = 0;
    std::string text;  // label edits: the text carried, "(none)" when cancelled
    friend bool operator==(const Told&, const Told&) = default;
};

// A dialog with a report list view (id 100) 200 x 113 pixels: the header, then five whole rows
// and part of a sixth. Columns 60, 80 and 100 wide; ten rows "r0".."r9" with cells "rN.c".
class ListViewTest : public qbtest::VirtualTimeTest {
public:
    void Open(const std::string& style = "LVS_REPORT | WS_TABSTOP | WS_VISIBLE", std::vector<int> widths = {60, 80, 100},
              int rows = 10)
    {
        const std::string source = "DIALOG 0, 0, 200, 120\nSTYLE WS_POPUP | WS_VISIBLE | WS_CAPTION\nCAPTION \"Host\"\n"
                                   "CONTROL \"\", 100, SysListView32, " + style + ", 0, 0, 100, 60\n"
                                   "CONTROL \"\", 101, ListBox, WS_VISIBLE, 0, 80, 40, 20\n";
        dialog_ = CreateDialogIndirectParam(Template(source), HWND{}, [this](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
            if (m == WM_NOTIFY)
                return OnNotify(reinterpret_cast<NMHDR*>(l));
            return m == WM_INITDIALOG;
        });
        ASSERT_TRUE(dialog_);
        list_ = GetDlgItem(dialog_, 100);
        MoveWindow(list_, 0, 0, 200, kListHeaderHeight + 5 * kListRowHeight + 8);
        for (std::size_t i = 0; i < widths.size(); ++i) {
            LVCOLUMN column{.mask = LVCF_WIDTH | LVCF_TEXT, .cx = widths[i], .pszText = const_cast<char*>("c")};
            ASSERT_EQ(static_cast<LRESULT>(i), Send(LVM_INSERTCOLUMN, i, &column));
        }
        for (int i = 0; i < rows; ++i) {
            std::string text = "r" + std::to_string(i);
            LVITEM item{.mask = LVIF_TEXT | LVIF_PARAM, .iItem = i, .pszText = text.data(), .lParam = 1000 + i};
            ASSERT_EQ(i, Send(LVM_INSERTITEM, 0, &item));
            for (int sub = 1; sub < static_cast<int>(widths.size()); ++sub) {
                std::string cell = text + "." + std::to_string(sub);
                LVITEM subItem{.iSubItem = sub, .pszText = cell.data()};
                Send(LVM_SETITEMTEXT, static_cast<WPARAM>(i), &subItem);
            }
        }
        told_.clear();
    }
    void TearDown() override
    {
        if (IsWindow(dialog_))
            DestroyWindow(dialog_);
    }
    void Deliver() { SpinUntil([] { return false; }, {1000, Millis(1000)}); }
    template <class T = int>
    LRESULT Send(UINT message, WPARAM wParam = 0, T* lParam = nullptr)
    {
        return SendMessage(list_, message, wParam, reinterpret_cast<LPARAM>(lParam));
    }
    LRESULT SendValue(UINT message, WPARAM wParam, LPARAM lParam) { return SendMessage(list_, message, wParam, lParam); }
    RECT ItemRect(int item, int code)
    {
        RECT rect{.left = code};
        EXPECT_TRUE(Send(LVM_GETITEMRECT, static_cast<WPARAM>(item), &rect));
        return rect;
    }
    RECT SubItemRect(int item, int subItem, int code)
    {
        RECT rect;
        rect.left = code;
        rect.top = subItem;
        EXPECT_TRUE(Send(LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), &rect));
        return rect;
    }
    std::vector<Told> Edits() const
    {
        std::vector<Told> edits;
        for (const Told& t : told_) {
            if (t.code == LVN_BEGINLABELEDIT || t.code == LVN_ENDLABELEDIT)
                edits.push_back(t);
        }
        return edits;
    }
    std::vector<UINT> Codes(UINT only = 0) const
    {
        std::vector<UINT> codes;
        for (const Told& t : told_) {
            if (!only || t.code == only)
                codes.push_back(t.code);
        }
        return codes;
    }

    INT_PTR OnNotify(NMHDR* header)
    {
        if (header->idFrom != 100 || header->code == NM_SETFOCUS || header->code == NM_KILLFOCUS ||
            header->code == LVN_KEYDOWN)
            return 0;
        Told t{header->code};
        if (header->code == LVN_GETDISPINFO) {
            auto* info = reinterpret_cast<NMLVDISPINFO*>(header);
            if (dispText_ && (info->item.mask & LVIF_TEXT))
                snprintf(info->item.pszText, static_cast<std::size_t>(info->item.cchTextMax), "cb%d.%d",
                         info->item.iItem, info->item.iSubItem);
            if (info->item.mask & LVIF_IMAGE) {
                info->item.iImage = 7;
                info->item.state = INDEXTOSTATEIMAGEMASK(2);
                info->item.stateMask = LVIS_STATEIMAGEMASK;
            }
            return 0;
        }
        if (header->code == LVN_BEGINLABELEDIT || header->code == LVN_ENDLABELEDIT) {
            const auto* info = reinterpret_cast<NMLVDISPINFO*>(header);
            t.item = info->item.iItem;
            t.text = info->item.pszText ? info->item.pszText : "(none)";
            told_.push_back(t);
            SetWindowLongPtr(dialog_, DWLP_MSGRESULT, header->code == LVN_BEGINLABELEDIT ? refuseEdit_ : keepEdit_);
            return 1;
        }
        if (header->code == NM_CLICK || header->code == NM_DBLCLK) {
            const auto* info = reinterpret_cast<NMITEMACTIVATE*>(header);
            t.item = info->iItem;
            t.subItem = info->iSubItem;
            clickAt_ = info->ptAction;
        } else {
            const auto* info = reinterpret_cast<NMLISTVIEW*>(header);
            t.item = info->iItem;
            t.newState = info->uNewState;
            t.oldState = info->uOldState;
        }
        told_.push_back(t);
        SetWindowLongPtr(dialog_, DWLP_MSGRESULT, header->code == LVN_ITEMCHANGING ? refuseChange_ : 0);
        return 1;
    }

    HWND dialog_{};
    HWND list_{};
    std::vector<Told> told_;
    POINT clickAt_;
    bool dispText_ = true;
    LONG_PTR refuseChange_ = 0;
    LONG_PTR refuseEdit_ = 0;
    LONG_PTR keepEdit_ = 1;
};

constexpr int kTop = kListHeaderHeight;
constexpr int kRow = kListRowHeight;

TEST_F(ListViewTest, HitTestsFollowTheHeaderRowsAndColumns)
{
    Open();
    struct Case {
        const char* name;
        POINT at;
        int item;          // LVM_HITTEST
        UINT flags;
        int subItemRow;    // LVM_SUBITEMHITTEST
        int subItem;
    } cases[] = {
        {"on the header", {10, 5}, -1, LVHT_NOWHERE, -1, 0},
        {"first row's label", {10, kTop}, 0, LVHT_ONITEMLABEL, 0, 0},
        {"last pixel of column 0", {59, kTop + kRow - 1}, 0, LVHT_ONITEMLABEL, 0, 0},
        {"a column's left edge is its own", {60, kTop}, -1, LVHT_NOWHERE, 0, 1},
        {"second row, third column", {150, kTop + kRow}, -1, LVHT_NOWHERE, 1, 2},
        {"the partly shown sixth row", {10, kTop + 5 * kRow + 2}, 5, LVHT_ONITEMLABEL, 5, 0},
        {"left of the client", {-1, kTop}, -1, LVHT_TOLEFT, -1, 0},
        {"below the client", {10, 500}, -1, LVHT_BELOW, -1, 0},
    };
    for (const Case& c : cases) {
        LVHITTESTINFO hit{.pt = c.at};
        EXPECT_EQ(c.item, Send(LVM_HITTEST, 0, &hit)) << c.name;
        EXPECT_EQ(c.flags, hit.flags) << c.name;
        LVHITTESTINFO cell{.pt = c.at};
        EXPECT_EQ(c.subItemRow, Send(LVM_SUBITEMHITTEST, 0, &cell)) << c.name;
        if (c.subItemRow >= 0) {
            EXPECT_EQ(c.subItem, cell.iSubItem) << c.name;
        }
    }

    // Scrolled down two rows and right by all there is (240 - 200 pixels).
    SendValue(LVM_SCROLL, 500, 2 * kRow);
    LVHITTESTINFO hit{.pt = {25, kTop}};
    EXPECT_EQ(2, Send(LVM_SUBITEMHITTEST, 0, &hit));
    EXPECT_EQ(1, hit.iSubItem) << "x 25 is x 65 of the columns";
}

TEST_F(ListViewTest, ImagesTakeTheFrontOfColumnZero)
{
    Open();
    const HIMAGELIST state = ImageList_Create(16, 16, ILC_MASK, 2, 0);
    const HIMAGELIST small = ImageList_Create(16, 20, ILC_MASK, 2, 0);
    SendValue(LVM_SETIMAGELIST, LVSIL_STATE, state.value);
    SendValue(LVM_SETIMAGELIST, LVSIL_SMALL, small.value);
    const int row = 22;  // the small images' height plus 2
    struct Case {
        int x;
        UINT flags;
    } cases[] = {{0, LVHT_ONITEMSTATEICON}, {15, LVHT_ONITEMSTATEICON}, {16, LVHT_ONITEMICON},
                 {31, LVHT_ONITEMICON},     {32, LVHT_ONITEMLABEL},     {59, LVHT_ONITEMLABEL}};
    for (const Case& c : cases) {
        LVHITTESTINFO hit{.pt = {c.x, kTop + row + 1}};
        EXPECT_EQ(1, Send(LVM_HITTEST, 0, &hit)) << c.x;
        EXPECT_EQ(c.flags, hit.flags) << c.x;
    }
    EXPECT_EQ((RECT{16, kTop + row, 32, kTop + 2 * row}), ItemRect(1, LVIR_ICON));
    EXPECT_EQ((RECT{32, kTop + row, 60, kTop + 2 * row}), ItemRect(1, LVIR_LABEL));
    EXPECT_EQ((RECT{16, kTop + row, 60, kTop + 2 * row}), ItemRect(1, LVIR_SELECTBOUNDS));
    EXPECT_EQ(4, Send(LVM_GETCOUNTPERPAGE)) << "93 pixels below the header hold four rows of 22";
    SendValue(LVM_SETIMAGELIST, LVSIL_STATE, 0);
    SendValue(LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    ImageList_Destroy(state);
    ImageList_Destroy(small);
}

TEST_F(ListViewTest, RectanglesScrollingAndEnsureVisible)
{
    Open();
    EXPECT_EQ((RECT{0, kTop, 240, kTop + kRow}), ItemRect(0, LVIR_BOUNDS));
    EXPECT_EQ((RECT{0, kTop + kRow, 60, kTop + 2 * kRow}), ItemRect(1, LVIR_LABEL));
    EXPECT_EQ((RECT{140, kTop, 240, kTop + kRow}), SubItemRect(0, 2, LVIR_BOUNDS));
    EXPECT_EQ(ItemRect(0, LVIR_BOUNDS), SubItemRect(0, 0, LVIR_BOUNDS)) << "sub-item 0 is the whole row";
    RECT none{.left = LVIR_BOUNDS};
    EXPECT_FALSE(Send(LVM_GETITEMRECT, 10, &none));
    RECT noColumn;
    noColumn.top = 3;
    EXPECT_FALSE(Send(LVM_GETSUBITEMRECT, 0, &noColumn));
    EXPECT_EQ(5, Send(LVM_GETCOUNTPERPAGE));

    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int top;  // the top index afterwards, from the previous case's
    } cases[] = {
        {"scroll one row", LVM_SCROLL, 0, kRow, 1},
        {"scroll rounds to the nearest row", LVM_SCROLL, 0, kRow + kRow / 2 - 1, 2},
        {"line down", WM_VSCROLL, SB_LINEDOWN, 0, 3},
        {"page up", WM_VSCROLL, SB_PAGEUP, 0, 0},
        {"page down", WM_VSCROLL, SB_PAGEDOWN, 0, 5},
        {"no further than the last page", WM_VSCROLL, SB_LINEDOWN, 0, 5},
        {"thumb", WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 3), 0, 3},
        {"top", WM_VSCROLL, SB_TOP, 0, 0},
        {"a row on the page stays", LVM_ENSUREVISIBLE, 4, 0, 0},
        {"the partly shown row, partly enough", LVM_ENSUREVISIBLE, 5, 1, 0},
        {"the partly shown row, wholly", LVM_ENSUREVISIBLE, 5, 0, 1},
        {"the last row", LVM_ENSUREVISIBLE, 9, 0, 5},
        {"a row above", LVM_ENSUREVISIBLE, 2, 0, 2},
        {"bottom", WM_VSCROLL, SB_BOTTOM, 0, 5},
    };
    for (const Case& c : cases) {
        SendValue(c.message, c.wParam, c.lParam);
        EXPECT_EQ(c.top, Send(LVM_GETTOPINDEX)) << c.name;
    }
    EXPECT_EQ((RECT{0, kTop, 240, kTop + kRow}), ItemRect(5, LVIR_BOUNDS)) << "the top row follows the header";
    EXPECT_EQ(kTop - 5 * kRow, ItemRect(0, LVIR_BOUNDS).top) << "rows above the top are above the client";

    // Horizontally by pixels, up to the columns' total width less the client's.
    SendValue(LVM_SCROLL, 25, 0);
    EXPECT_EQ(-25, ItemRect(5, LVIR_BOUNDS).left);
    SendValue(LVM_SCROLL, 100, 0);
    EXPECT_EQ((RECT{100, kTop, 200, kTop + kRow}), SubItemRect(5, 2, LVIR_BOUNDS));
    const HWND header = HandleFromParam(static_cast<std::uintptr_t>(Send(LVM_GETHEADER)));
    RECT headerRect;
    GetWindowRect(header, &headerRect);
    RECT listRect;
    GetWindowRect(list_, &listRect);
    EXPECT_EQ(listRect.left - 40, headerRect.left) << "the header moves with the columns";
    EXPECT_FALSE(Send(LVM_ENSUREVISIBLE, 10));
}

TEST_F(ListViewTest, ColumnsKeepColumnZeroLeftAligned)
{
    Open("LVS_REPORT | WS_VISIBLE", {}, 0);
    LVCOLUMN right{.mask = LVCF_FMT | LVCF_WIDTH, .fmt = LVCFMT_RIGHT, .cx = 75};
    ASSERT_EQ(0, Send(LVM_INSERTCOLUMN, 0, &right));
    ASSERT_EQ(1, Send(LVM_INSERTCOLUMN, 1, &right));
    LVCOLUMN read{.mask = LVCF_FMT | LVCF_WIDTH};
    ASSERT_TRUE(Send(LVM_GETCOLUMN, 0, &read));
    EXPECT_EQ(LVCFMT_LEFT, read.fmt) << "inserted as column 0";
    EXPECT_EQ(75, read.cx);
    ASSERT_TRUE(Send(LVM_GETCOLUMN, 1, &read));
    EXPECT_EQ(LVCFMT_RIGHT, read.fmt);
    ASSERT_TRUE(Send(LVM_SETCOLUMN, 0, &right));
    ASSERT_TRUE(Send(LVM_GETCOLUMN, 0, &read));
    EXPECT_EQ(LVCFMT_RIGHT, read.fmt) << "set afterwards";
    EXPECT_TRUE(SendValue(LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(40, 0)));
    EXPECT_EQ(40, Send(LVM_GETCOLUMNWIDTH, 1));
    EXPECT_EQ(-1, Send(LVM_INSERTCOLUMN, static_cast<WPARAM>(-1), &right));
    EXPECT_FALSE(Send(LVM_GETCOLUMN, 2, &read));
}

TEST_F(ListViewTest, AClickSelectsAndTellsTheCell)
{
    Open();
    HWND found;
    ASSERT_TRUE(Step(WaitForDialog({0, "Host"}, &found)));
    struct Case {
        const char* name;
        int row, column;
        std::vector<Told> told;
    } cases[] = {
        {"a first click",
         2,
         0,
         {{LVN_ITEMCHANGING, 2, 0, LVIS_SELECTED | LVIS_FOCUSED, 0},
          {LVN_ITEMCHANGED, 2, 0, LVIS_SELECTED | LVIS_FOCUSED, 0},
          {NM_CLICK, 2, 0}}},
        {"another row's label: the first loses selection, then focus",
         3,
         0,
         {{LVN_ITEMCHANGING, 2, 0, LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED},
          {LVN_ITEMCHANGED, 2, 0, LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED},
          {LVN_ITEMCHANGING, 3, 0, LVIS_SELECTED | LVIS_FOCUSED, 0},
          {LVN_ITEMCHANGING, 2, 0, 0, LVIS_FOCUSED},
          {LVN_ITEMCHANGED, 2, 0, 0, LVIS_FOCUSED},
          {LVN_ITEMCHANGED, 3, 0, LVIS_SELECTED | LVIS_FOCUSED, 0},
          {NM_CLICK, 3, 0}}},
        {"a sub-item selects nothing (no full-row selection) and deselects",
         1,
         2,
         {{LVN_ITEMCHANGING, 3, 0, LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED},
          {LVN_ITEMCHANGED, 3, 0, LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED},
          {NM_CLICK, 1, 2}}},
    };
    for (const Case& c : cases) {
        told_.clear();
        ASSERT_TRUE(Step(ClickListCell(dialog_, 100, c.row, c.column))) << c.name;
        Deliver();
        EXPECT_EQ(c.told, told_) << c.name;
    }
    EXPECT_EQ(list_, GetFocus());

    // Where the click was, in the list's coordinates and as the message position.
    const RECT cell = SubItemRect(1, 2, LVIR_BOUNDS);
    EXPECT_EQ((POINT{(cell.left + 200) / 2, (cell.top + cell.bottom) / 2}), clickAt_) << "the shown part's centre";
    POINT screen = clickAt_;
    ClientToScreen(list_, &screen);
    const DWORD pos = GetMessagePos();
    EXPECT_EQ(screen, (POINT{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}));

    // A refused change keeps the state; the click is still told.
    refuseChange_ = 1;
    told_.clear();
    ASSERT_TRUE(Step(SelectListViewRow(dialog_, 100, 0)));
    Deliver();
    EXPECT_EQ(0u, static_cast<UINT>(Send(LVM_GETITEMSTATE, 0, reinterpret_cast<int*>(LVIS_SELECTED))));
    EXPECT_EQ(std::vector<UINT>{NM_CLICK}, Codes(NM_CLICK));

    // A double click tells NM_DBLCLK in place of the second click.
    told_.clear();
    const LPARAM at = MAKELPARAM(100, kTop + 4 * kRow + 3);
    for (const UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        PostInputMessage(list_, message, 0, at);
    Deliver();
    EXPECT_EQ((std::vector<UINT>{NM_CLICK, NM_DBLCLK}), (std::vector<UINT>{Codes(NM_CLICK).at(0), Codes(NM_DBLCLK).at(0)}));
    EXPECT_EQ(1u, Codes(NM_CLICK).size());
    EXPECT_EQ((Told{NM_DBLCLK, 4, 1}), told_.back());
}

TEST_F(ListViewTest, KeysMoveTheSelectionIntoView)
{
    Open();
    ASSERT_TRUE(Step(SelectListViewRow(dialog_, 100, 3)));
    Deliver();
    struct Case {
        WPARAM key;
        int selected;
        int top;
    } cases[] = {{VK_DOWN, 4, 0}, {VK_DOWN, 5, 1}, {VK_END, 9, 5}, {VK_PRIOR, 4, 4}, {VK_HOME, 0, 0}, {VK_UP, 0, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Step(PressKey(dialog_, c.key)));
        Deliver();
        ControlState state;
        ASSERT_TRUE(Step(ReadControl(dialog_, 100, state)));
        EXPECT_EQ(c.selected, state.selection) << c.key;
        EXPECT_EQ(c.top, state.topIndex) << c.key;
        EXPECT_EQ(1u, static_cast<UINT>(Send(LVM_GETSELECTEDCOUNT)));
    }
}

TEST_F(ListViewTest, CallbacksAreAskedWhenRead)
{
    Open("LVS_REPORT | WS_VISIBLE", {60, 80}, 0);
    LVITEM item{.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE, .iItem = 0, .stateMask = LVIS_STATEIMAGEMASK,
                .pszText = LPSTR_TEXTCALLBACK, .iImage = I_IMAGECALLBACK};
    ASSERT_EQ(0, Send(LVM_INSERTITEM, 0, &item));
    LVITEM sub{.iSubItem = 1, .pszText = LPSTR_TEXTCALLBACK};
    Send(LVM_SETITEMTEXT, 0, &sub);
    ASSERT_EQ(0, Send(LVM_INSERTITEM, 0, &item)) << "inserted at the top";

    ControlState state;
    ASSERT_TRUE(Step(ReadControl(dialog_, 100, state)));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"cb0.0", ""}, {"cb1.0", "cb1.1"}}), state.cells);
    EXPECT_EQ((std::vector<int>{7, 7}), state.images);
    EXPECT_EQ((std::vector<int>{2, 2}), state.stateImages) << "the state image the parent answered with";
    EXPECT_TRUE(Codes(LVN_ITEMCHANGED).empty()) << "reading tells no change";

    LVITEM read{.mask = LVIF_IMAGE | LVIF_STATE, .iItem = 1, .stateMask = LVIS_STATEIMAGEMASK};
    ASSERT_TRUE(Send(LVM_GETITEM, 0, &read));
    EXPECT_EQ(7, read.iImage);
    EXPECT_EQ(2u, STATEIMAGEINDEX(static_cast<UINT>(Send(LVM_GETITEMSTATE, 1, reinterpret_cast<int*>(LVIS_STATEIMAGEMASK)))))
        << "the state image the parent answered with";

    dispText_ = false;
    ASSERT_TRUE(Step(ReadControl(dialog_, 100, state)));
    EXPECT_EQ("", state.items[1]) << "a parent that answers nothing leaves the cell empty";
    LVITEM none{.mask = LVIF_TEXT, .iItem = 5};
    EXPECT_FALSE(Send(LVM_GETITEM, 0, &none));
}

TEST_F(ListViewTest, DeletingTellsEachItemUnlessAllAreTakenAtOnce)
{
    Open("LVS_REPORT | WS_VISIBLE", {60}, 3);
    EXPECT_TRUE(Send(LVM_DELETEITEM, 1));
    EXPECT_FALSE(Send(LVM_DELETEITEM, 5));
    EXPECT_EQ(2, Send(LVM_GETITEMCOUNT));
    EXPECT_TRUE(Send(LVM_DELETEALLITEMS));
    EXPECT_EQ((std::vector<UINT>{LVN_DELETEITEM, LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM}), Codes());
    EXPECT_EQ(0, Send(LVM_GETITEMCOUNT));
    EXPECT_EQ("", CListCtrl().GetItemText(0, 0)) << "no window: no text";
}

TEST_F(ListViewTest, LabelEditsTellTheirBeginningAndEnd)
{
    struct Case {
        const char* name;
        LONG_PTR refuseBegin;
        LONG_PTR keep;
        WPARAM endKey;  // 0: the focus goes elsewhere
        std::vector<Told> told;
        std::string label;
    } cases[] = {
        {"accepted with Return", 0, 1, VK_RETURN,
         {{LVN_BEGINLABELEDIT, 1, 0, 0, 0, "r1"}, {LVN_ENDLABELEDIT, 1, 0, 0, 0, "r1x"}}, "r1x"},
        {"cancelled with Escape", 0, 1, VK_ESCAPE,
         {{LVN_BEGINLABELEDIT, 1, 0, 0, 0, "r1"}, {LVN_ENDLABELEDIT, 1, 0, 0, 0, "(none)"}}, "r1"},
        {"accepted by losing the focus", 0, 1, 0,
         {{LVN_BEGINLABELEDIT, 1, 0, 0, 0, "r1"}, {LVN_ENDLABELEDIT, 1, 0, 0, 0, "r1x"}}, "r1x"},
        {"accepted, but the parent keeps the old text", 0, 0, VK_RETURN,
         {{LVN_BEGINLABELEDIT, 1, 0, 0, 0, "r1"}, {LVN_ENDLABELEDIT, 1, 0, 0, 0, "r1x"}}, "r1"},
        {"refused at the beginning", 1, 1, VK_RETURN, {{LVN_BEGINLABELEDIT, 1, 0, 0, 0, "r1"}}, "r1"},
    };
    for (const Case& c : cases) {
        Open("LVS_REPORT | LVS_EDITLABELS | WS_VISIBLE", {60}, 3);
        refuseEdit_ = c.refuseBegin;
        keepEdit_ = c.keep;
        const HWND edit = HandleFromParam(static_cast<std::uintptr_t>(Send(LVM_EDITLABEL, 1)));
        EXPECT_EQ(!c.refuseBegin, IsWindow(edit)) << c.name;
        if (edit) {
            EXPECT_EQ(edit, GetFocus()) << c.name;
            RECT rect;
            GetWindowRect(edit, &rect);
            MapWindowPoints(HWND{}, list_, &rect);
            EXPECT_EQ((RECT{0, kTop + kRow, 60, kTop + 2 * kRow}), rect) << c.name << ": over the label";
            PostInputMessage(edit, WM_KEYDOWN, VK_END, 1);
            PostInputMessage(edit, WM_CHAR, 'x', 1);
            Deliver();
            if (c.endKey)
                ASSERT_TRUE(Step(PressKey(dialog_, c.endKey))) << c.name;
            else
                ASSERT_TRUE(Step(Click(dialog_, 101))) << c.name;
            Deliver();
        }
        EXPECT_FALSE(IsWindow(edit)) << c.name;
        EXPECT_FALSE(Send(LVM_GETEDITCONTROL)) << c.name;
        EXPECT_EQ(c.told, Edits()) << c.name;
        ControlState state;
        ASSERT_TRUE(Step(ReadControl(dialog_, 100, state)));
        EXPECT_EQ(c.label, state.items[1]) << c.name;
        EXPECT_TRUE(IsWindow(dialog_)) << c.name << ": Return and Escape are the edit's, not the dialog's";
        DestroyWindow(dialog_);
    }
}

TEST_F(ListViewTest, AnOwnerDrawnListAsksItsRowHeightOnce)
{
    int asked = 0;
    const std::string source = "DIALOG 0, 0, 200, 120\nSTYLE WS_POPUP | WS_VISIBLE\n"
                               "CONTROL \"\", 100, SysListView32, LVS_REPORT | LVS_OWNERDRAWFIXED | WS_VISIBLE, 0, 0, 100, 60\n";
    dialog_ = CreateDialogIndirectParam(Template(source), HWND{}, [&](HWND, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
        if (m != WM_MEASUREITEM || w != 100)
            return m == WM_INITDIALOG;
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        EXPECT_EQ(ODT_LISTVIEW, measure->CtlType);
        measure->itemHeight += measure->itemHeight / 4;
        ++asked;
        return 1;
    });
    ASSERT_TRUE(dialog_);
    list_ = GetDlgItem(dialog_, 100);
    SetWindowLongPtr(list_, GWL_STYLE, GetWindowLongPtr(list_, GWL_STYLE) & ~LONG_PTR{LVS_OWNERDRAWFIXED});
    LVCOLUMN column{.mask = LVCF_WIDTH, .cx = 50};
    Send(LVM_INSERTCOLUMN, 0, &column);
    LVITEM item{.mask = LVIF_TEXT, .pszText = const_cast<char*>("a")};
    Send(LVM_INSERTITEM, 0, &item);
    EXPECT_EQ(1, asked);
    EXPECT_EQ(kListRowHeight + kListRowHeight / 4, ItemRect(0, LVIR_BOUNDS).Height()) << "kept after the style goes";
}

TEST_F(ListViewTest, AutomationFailsClearlyOnAMissingRowOrCell)
{
    Open();
    struct Case {
        const char* name;
        StepResult step;
        const char* says;
    } cases[] = {
        {"row past the end", SelectListViewRow(dialog_, 100, 10), "no row 10 in list view 100 (it has 10)"},
        {"negative row", ClickListCell(dialog_, 100, -1, 0), "no row -1 in list view 100"},
        {"column past the end", ClickListCell(dialog_, 100, 0, 3), "no column 3 in list view 100 (it has 3)"},
        {"no list view", SelectListViewRow(dialog_, 101, 0), "control 101 is no list view"},
        {"no control", ClickListCell(dialog_, 102, 0, 0), "no control 102"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.step.ok) << c.name;
        EXPECT_NE(std::string::npos, c.step.failure.find(c.says)) << c.name << ": " << c.step.failure;
        EXPECT_NE(std::string::npos, c.step.failure.find("SysListView32 100")) << c.name << ": says what is on screen";
    }
    Deliver();
    EXPECT_TRUE(told_.empty()) << "a failed step posts nothing";
}

TEST_F(ListViewTest, ACellOutOfViewIsScrolledToBeforeTheClick)
{
    Open("LVS_REPORT | WS_VISIBLE", {60, 150, 100}, 10);
    ASSERT_TRUE(Step(ClickListCell(dialog_, 100, 7, 2)));
    Deliver();
    ASSERT_FALSE(told_.empty());
    EXPECT_EQ((Told{NM_CLICK, 7, 2}), told_.back());
    EXPECT_EQ(100, SubItemRect(7, 2, LVIR_BOUNDS).left) << "scrolled as far as the columns go";
    EXPECT_EQ(3, Send(LVM_GETTOPINDEX));
}

// The framework's wrapper, with its notifications reflected to it.
class EditingList : public CListCtrl {
public:
    EditingList()
    {
        MapReflectedNotify(LVN_ENDLABELEDIT, &EditingList::OnEndLabelEdit);
    }
    void OnEndLabelEdit(NMHDR* header, LRESULT* result)
    {
        const auto* info = reinterpret_cast<NMLVDISPINFO*>(header);
        ended = info->item.pszText ? info->item.pszText : "(none)";
        *result = 1;
    }
    std::string ended;
};

TEST_F(ListViewTest, TheWrapperGetsItsEndOfEditReflected)
{
    Open("LVS_REPORT | LVS_EDITLABELS | WS_VISIBLE", {60}, 2);
    CWnd parent;
    ASSERT_TRUE(parent.SubclassWindow(dialog_));
    EditingList list;
    ASSERT_TRUE(list.SubclassWindow(list_));
    EXPECT_EQ(1, list.GetHeaderCtrl()->GetItemCount());
    const HWND edit = list.EditLabel(0);
    ASSERT_TRUE(edit);
    SetWindowText(edit, "renamed");
    ASSERT_TRUE(Step(PressKey(dialog_, VK_RETURN)));
    Deliver();
    EXPECT_EQ("renamed", list.ended);
    EXPECT_EQ("renamed", list.GetItemText(0, 0));
    EXPECT_EQ(1u, Codes(LVN_BEGINLABELEDIT).size());
    EXPECT_TRUE(Codes(LVN_ENDLABELEDIT).empty()) << "the parent does not see the reflected end";
    EXPECT_EQ(1001, list.GetItemData(1));
    list.UnsubclassWindow();
    parent.UnsubclassWindow();
}

TEST(ImageListTest, StripsOfTheListsSize)
{
    const HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK, 4, 0);
    ASSERT_TRUE(list);
    const HBITMAP strip = CreateBitmap(48, 16, 1, 32, nullptr);
    const HBITMAP odd = CreateBitmap(40, 16, 1, 32, nullptr);
    EXPECT_EQ(0, ImageList_AddMasked(list, strip, RGB(255, 0, 255)));
    EXPECT_EQ(3, ImageList_Add(list, strip, HBITMAP{}));
    EXPECT_EQ(-1, ImageList_Add(list, odd, HBITMAP{}));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(6, ImageList_GetImageCount(list));
    EXPECT_TRUE(ImageList_Remove(list, -1));
    EXPECT_EQ(0, ImageList_GetImageCount(list));
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(0, ImageList_GetImageCount(list));
    DeleteObject(strip);
    DeleteObject(odd);
}

}  // namespace
