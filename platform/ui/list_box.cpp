// The list box and the combo box. Both keep their rows in an ItemList; AddString sorts in a
// sorted box, InsertString never does. Setting the selection with a message tells no one;
// a person's choice (a click, an arrow key, a typed letter) is told with LBN_SELCHANGE or
// CBN_SELCHANGE. A combo box's drop-down opens with CBN_DROPDOWN and closes with
// CBN_SELENDOK or CBN_SELENDCANCEL, then CBN_CLOSEUP; the arrow keys move the selection of a
// closed list too. A drop-down list's window text is its selected item's text.
#include <algorithm>
#include <functional>
#include <memory>

#include "item_list.h"
#include "qbwin/dialog.h"
#include "qbwin/ui_automation.h"
#include "ui_internal.h"

namespace qbwin::detail {

namespace {

inline constexpr int kItemHeight = 13;

struct ListState {
    ItemList items;
    int selection = -1;
};

// The messages both share, with the list box's and the combo box's numbers.
struct Messages {
    UINT add, insert, remove, reset, setSel, getSel, getText, getTextLen, count, selectString, find, findExact,
        getData, setData;
    LRESULT err;
};

constexpr Messages kListBox{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL,
                            LB_GETCURSEL, LB_GETTEXT, LB_GETTEXTLEN, LB_GETCOUNT, LB_SELECTSTRING, LB_FINDSTRING,
                            LB_FINDSTRINGEXACT, LB_GETITEMDATA, LB_SETITEMDATA, LB_ERR};
constexpr Messages kComboBox{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_SETCURSEL,
                             CB_GETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETCOUNT, CB_SELECTSTRING,
                             CB_FINDSTRING, CB_FINDSTRINGEXACT, CB_GETITEMDATA, CB_SETITEMDATA, CB_ERR};

const char* TextOf(LPARAM lParam)
{
    const char* text = reinterpret_cast<const char*>(lParam);
    return text ? text : "";
}

// Answers the shared messages; false for any other. `changed` runs when the selection
// (or the selected text) may have changed.
bool ListMessage(const Messages& m, ListState& list, bool sorted, UINT message, WPARAM wParam, LPARAM lParam,
                 LRESULT& result, const std::function<void()>& changed)
{
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    if (message == m.add || message == m.insert) {
        const int at = message == m.add ? list.items.Add(TextOf(lParam), sorted) : list.items.Insert(index, TextOf(lParam));
        if (at >= 0 && list.selection >= at)
            ++list.selection;
        result = at >= 0 ? at : m.err;
    } else if (message == m.remove) {
        if (!list.items.Erase(index)) {
            result = m.err;
            return true;
        }
        if (list.selection == index)
            list.selection = -1;
        else if (list.selection > index)
            --list.selection;
        changed();
        result = list.items.Count();
    } else if (message == m.reset) {
        list.items.Clear();
        list.selection = -1;
        changed();
        result = 0;
    } else if (message == m.setSel) {
        list.selection = list.items.Has(index) ? index : -1;
        changed();
        result = list.items.Has(index) ? index : m.err;
    } else if (message == m.getSel) {
        result = list.selection >= 0 ? list.selection : m.err;
    } else if (message == m.getText || message == m.getTextLen) {
        if (!list.items.Has(index))
            result = m.err;
        else
            result = message == m.getText ? CopyOut(list.items.At(index).text, lParam)
                                          : static_cast<LRESULT>(list.items.At(index).text.size());
    } else if (message == m.count) {
        result = list.items.Count();
    } else if (message == m.find || message == m.findExact || message == m.selectString) {
        const int found = list.items.Find(index, TextOf(lParam), message == m.findExact);
        if (message == m.selectString && found >= 0) {
            list.selection = found;
            changed();
        }
        result = found >= 0 ? found : m.err;
    } else if (message == m.getData) {
        result = list.items.Has(index) ? list.items.At(index).data : m.err;
    } else if (message == m.setData) {
        if (list.items.Has(index))
            list.items.At(index).data = lParam;
        result = list.items.Has(index) ? 0 : m.err;
    } else {
        return false;
    }
    return true;
}

// One step of an arrow key from the selection, kept inside the list.
int Stepped(const ListState& list, WPARAM key)
{
    const int last = list.items.Count() - 1;
    switch (key) {
    case VK_DOWN:
        return std::min(list.selection + 1, last);
    case VK_UP:
        return list.selection < 0 ? 0 : std::max(list.selection - 1, 0);
    case VK_HOME:
        return 0;
    case VK_END:
        return last;
    default:
        return list.selection;
    }
}

}  // namespace

WindowProc MakeListBox()
{
    auto list = std::make_shared<ListState>();
    return [list](HWND box, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const auto choose = [&](int index) {
            if (!list->items.Has(index) || index == list->selection)
                return;
            list->selection = index;
            if (StyleOf(box) & LBS_NOTIFY)
                NotifyParent(box, LBN_SELCHANGE);
        };
        LRESULT result = 0;
        if (ListMessage(kListBox, *list, (StyleOf(box) & LBS_SORT) != 0, message, wParam, lParam, result,
                        [box] { InvalidateRect(box); }))
            return result;
        switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
            SetFocus(box);
            choose(GET_Y_LPARAM(lParam) / kItemHeight);
            return 0;
        case WM_KEYDOWN:
            choose(Stepped(*list, wParam));
            return 0;
        default:
            return DefWindowProc(box, message, wParam, lParam);
        }
    };
}

namespace {

struct ComboState : ListState {
    bool dropped = false;
    int selectionWhenDropped = -1;
    int itemHeight = kItemHeight;
    int extent = 0;
    std::size_t limit = kEditDefaultLimit;
};

DWORD ComboType(HWND combo)
{
    return StyleOf(combo) & 0x3;
}

// A drop-down list shows its selected item as its text.
void ShowSelection(HWND combo, const ComboState& state)
{
    const std::string text = state.items.Has(state.selection) ? state.items.At(state.selection).text : "";
    DefWindowProc(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    InvalidateRect(combo);
}

void Drop(HWND combo, ComboState& state)
{
    if (state.dropped || ComboType(combo) == CBS_SIMPLE)
        return;
    NotifyParent(combo, CBN_DROPDOWN);
    state.dropped = true;
    state.selectionWhenDropped = state.selection;
}

void CloseUp(HWND combo, ComboState& state, bool accepted)
{
    if (!state.dropped)
        return;
    state.dropped = false;
    NotifyParent(combo, accepted ? CBN_SELENDOK : CBN_SELENDCANCEL);
    NotifyParent(combo, CBN_CLOSEUP);
}

void Choose(HWND combo, ComboState& state, int index)
{
    if (!state.items.Has(index) || index == state.selection)
        return;
    state.selection = index;
    ShowSelection(combo, state);
    NotifyParent(combo, CBN_SELCHANGE);
}

void ComboKey(HWND combo, ComboState& state, WPARAM key)
{
    switch (key) {
    case VK_F4:
        state.dropped ? CloseUp(combo, state, true) : Drop(combo, state);
        return;
    case VK_RETURN:
        CloseUp(combo, state, true);
        return;
    case VK_ESCAPE:
        CloseUp(combo, state, false);
        return;
    default:
        Choose(combo, state, Stepped(state, key));
    }
}

// A letter typed on a drop-down list selects the next item that begins with it.
void ComboChar(HWND combo, ComboState& state, WPARAM c)
{
    if (c < 0x20)
        return;
    if (ComboType(combo) == CBS_DROPDOWNLIST) {
        const char typed[] = {static_cast<char>(c), '\0'};
        Choose(combo, state, state.items.Find(state.selection, typed, false));
        return;
    }
    std::string text = GetWindowText(combo);
    if (text.size() >= state.limit)
        return;
    text += static_cast<char>(c);
    DefWindowProc(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    NotifyParent(combo, CBN_EDITUPDATE);
    NotifyParent(combo, CBN_EDITCHANGE);
}

LRESULT ComboMessage(HWND combo, ComboState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (state.dropped ? DLGC_WANTALLKEYS : 0);
    case WM_LBUTTONDOWN:
        SetFocus(combo);
        state.dropped ? CloseUp(combo, state, false) : Drop(combo, state);
        return 0;
    case WM_KEYDOWN:
        ComboKey(combo, state, wParam);
        return 0;
    case WM_CHAR:
        ComboChar(combo, state, wParam);
        return 0;
    case WM_SETFOCUS:
        NotifyParent(combo, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        CloseUp(combo, state, false);
        NotifyParent(combo, CBN_KILLFOCUS);
        return 0;
    case kComboListClick:
        if (state.dropped) {
            Choose(combo, state, static_cast<int>(wParam));
            CloseUp(combo, state, true);
        }
        return 0;
    case CB_SHOWDROPDOWN:
        wParam ? Drop(combo, state) : CloseUp(combo, state, false);
        return 1;
    case CB_GETDROPPEDSTATE:
        return state.dropped ? 1 : 0;
    case CB_SETITEMHEIGHT:
        state.itemHeight = static_cast<int>(lParam);
        return 0;
    case CB_GETITEMHEIGHT:
        return state.itemHeight;
    case CB_SETHORIZONTALEXTENT:
        state.extent = static_cast<int>(wParam);
        return 0;
    case CB_GETHORIZONTALEXTENT:
        return state.extent;
    case CB_LIMITTEXT:
        state.limit = wParam ? static_cast<std::size_t>(wParam) : 0x7FFFFFFE;
        return 1;
    default:
        return DefWindowProc(combo, message, wParam, lParam);
    }
}

}  // namespace

WindowProc MakeComboBox()
{
    auto state = std::make_shared<ComboState>();
    return [state](HWND combo, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        LRESULT result = 0;
        const bool list = ComboType(combo) == CBS_DROPDOWNLIST;
        // The edit part of the other kinds shows an item only when one is chosen.
        const auto changed = [&] {
            if (list || message == CB_SETCURSEL || message == CB_SELECTSTRING)
                ShowSelection(combo, *state);
        };
        if (ListMessage(kComboBox, *state, (StyleOf(combo) & CBS_SORT) != 0, message, wParam, lParam, result, changed))
            return result;
        return ComboMessage(combo, *state, message, wParam, lParam);
    };
}

}  // namespace qbwin::detail
