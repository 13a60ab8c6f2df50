// The list view's input: a person's clicks and keys, label editing, and the procedure that
// answers the list view's messages.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "list_view_state.h"
#include "qbwin/dialog.h"
#include "ui_internal.h"

namespace qbwin::detail {

void ListView::OnButtonDown(LPARAM at, bool twice)
{
    SetFocus(self_);
    LVHITTESTINFO hit{.pt = POINT{GET_X_LPARAM(at), GET_Y_LPARAM(at)}};
    const int item = HitTest(hit, false);
    SelectOnly(item);
    s_.clickPending = !twice;
    if (!twice)
        return;
    NMITEMACTIVATE info;
    LVHITTESTINFO cell{.pt = hit.pt};
    info.iItem = HitTest(cell, true);
    info.iSubItem = cell.iSubItem;
    info.ptAction = hit.pt;
    Notify(info.hdr, NM_DBLCLK);
}

void ListView::OnButtonUp(LPARAM at)
{
    if (!std::exchange(s_.clickPending, false))
        return;
    NMITEMACTIVATE info;
    LVHITTESTINFO cell{.pt = POINT{GET_X_LPARAM(at), GET_Y_LPARAM(at)}};
    info.iItem = HitTest(cell, true);
    info.iSubItem = cell.iSubItem;
    info.ptAction = cell.pt;
    Notify(info.hdr, NM_CLICK);
}

void ListView::OnKey(WPARAM key)
{
    NMLVKEYDOWN info;
    info.wVKey = key;
    Notify(info.hdr, LVN_KEYDOWN);
    if (Count() == 0)
        return;
    const int focused = NextItem(-1, LVNI_FOCUSED);
    const int page = std::max(PerPage(), 1);
    int target = focused;
    switch (key) {
    case VK_UP:
        target = focused < 0 ? 0 : focused - 1;
        break;
    case VK_DOWN:
        target = focused + 1;
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = Count() - 1;
        break;
    case VK_PRIOR:
        target = focused - page;
        break;
    case VK_NEXT:
        target = focused + page;
        break;
    default:
        return;
    }
    target = std::clamp(target, 0, Count() - 1);
    SelectOnly(target);
    EnsureVisible(target, false);
}

// The edit over the label: Return accepts, Escape cancels, losing the focus accepts.
HWND ListView::EditLabel(int item)
{
    EndEdit(false);
    if (!Has(item) || !(StyleOf(self_) & LVS_EDITLABELS))
        return {};
    SetFocus(self_);
    std::string text = Text(item, 0);
    NMLVDISPINFO info;
    info.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    info.item.iItem = item;
    info.item.pszText = text.data();
    info.item.cchTextMax = static_cast<int>(text.size()) + 1;
    info.item.lParam = s_.items[static_cast<std::size_t>(item)].data;
    info.item.state = s_.items[static_cast<std::size_t>(item)].state;
    if (Notify(info.hdr, LVN_BEGINLABELEDIT) || !Has(item))
        return {};
    RECT label;
    ItemRect(item, LVIR_LABEL, label);
    const HWND edit = CreateWindowEx(0, WC_EDIT, text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, label,
                                     self_, 1);
    if (!edit)
        return {};
    const HWND list = self_;
    WindowProc previous = SetWindowProc(edit, {});
    SetWindowProc(edit, [list, previous](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const auto end = [list](bool accept) { SendMessage(list, kEndLabelEdit, accept ? 1 : 0, 0); };
        switch (message) {
        case WM_GETDLGCODE:
            return previous(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
                end(wParam == VK_RETURN);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == '\r' || wParam == 0x1B)
                return 0;
            break;
        case WM_KILLFOCUS: {
            const LRESULT result = previous(window, message, wParam, lParam);
            end(true);
            return result;
        }
        default:
            break;
        }
        return previous(window, message, wParam, lParam);
    });
    s_.edit = edit;
    s_.editItem = item;
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, -1);
    return edit;
}

// LVN_ENDLABELEDIT with the text (none when cancelled); TRUE keeps it as the label.
void ListView::EndEdit(bool accept)
{
    const HWND edit = std::exchange(s_.edit, HWND{});
    const int item = std::exchange(s_.editItem, -1);
    if (!IsWindow(edit))
        return;
    std::string text = GetWindowText(edit);
    NMLVDISPINFO info;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = item;
    info.item.pszText = accept ? text.data() : nullptr;
    info.item.cchTextMax = static_cast<int>(text.size()) + 1;
    info.item.lParam = Has(item) ? s_.items[static_cast<std::size_t>(item)].data : 0;
    const bool hadFocus = GetFocus() == edit;
    if (Notify(info.hdr, LVN_ENDLABELEDIT) && accept && Has(item) &&
        !s_.items[static_cast<std::size_t>(item)].cells[0].callback) {
        LVITEM label{.mask = LVIF_TEXT, .iItem = item};
        label.pszText = text.data();
        SetItem(label);
    }
    if (hadFocus && IsWindow(self_))
        SetFocus(self_);
    DestroyWindow(edit);
}

void ListView::Create()
{
    s_.header = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE, RECT{}, self_, 0);
    PlaceHeader();
    // An owner-drawn list asks its parent for the row height once.
    const HWND parent = GetParent(self_);
    if ((StyleOf(self_) & LVS_OWNERDRAWFIXED) && parent) {
        MEASUREITEMSTRUCT measure{ODT_LISTVIEW, static_cast<UINT>(GetDlgCtrlID(self_)), 0, 0,
                                  static_cast<UINT>(RowHeight()), 0};
        SendMessage(parent, WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
        s_.measuredHeight = static_cast<int>(measure.itemHeight);
    }
}

LRESULT ListView::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    auto* item = reinterpret_cast<LVITEM*>(lParam);
    auto* rect = reinterpret_cast<RECT*>(lParam);
    switch (message) {
    case WM_CREATE:
        Create();
        return 0;
    case WM_SIZE:
        PlaceHeader();
        ScrollBy(0, 0);
        SetTop(s_.top);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
        // Validated first, as a paint begins: a parent that changes a cell while asked for
        // its text marks the list for the next paint, not for this one again.
        ValidateRect(self_);
        Paint();
        return 0;
    case WM_SETFONT:
        s_.font = static_cast<LRESULT>(wParam);
        return 0;
    case WM_GETFONT:
        return s_.font;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        NMHDR header;
        Notify(header, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnButtonDown(lParam, message == WM_LBUTTONDBLCLK);
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp(lParam);
        return 0;
    case WM_KEYDOWN:
        OnKey(wParam);
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
        OnScroll(message, wParam);
        return 0;
    case LVM_GETBKCOLOR:
        return s_.background;
    case LVM_SETBKCOLOR:
        s_.background = static_cast<COLORREF>(lParam);
        return 1;
    case LVM_GETTEXTCOLOR:
        return s_.text;
    case LVM_SETTEXTCOLOR:
        s_.text = static_cast<COLORREF>(lParam);
        return 1;
    case LVM_GETTEXTBKCOLOR:
        return s_.textBackground;
    case LVM_SETTEXTBKCOLOR:
        s_.textBackground = static_cast<COLORREF>(lParam);
        return 1;
    case LVM_GETIMAGELIST:
        return index >= 0 && index < 3 ? static_cast<LRESULT>(s_.images[static_cast<std::size_t>(index)].value) : 0;
    case LVM_SETIMAGELIST:
        if (index < 0 || index >= 3)
            return 0;
        InvalidateRect(self_);
        return static_cast<LRESULT>(
            std::exchange(s_.images[static_cast<std::size_t>(index)], HIMAGELIST{static_cast<std::uint32_t>(lParam)})
                .value);
    case LVM_GETITEMCOUNT:
        return Count();
    case LVM_GETITEM:
        return item && GetItem(*item);
    case LVM_SETITEM:
        return item && SetItem(*item);
    case LVM_INSERTITEM:
        return item ? InsertItem(*item) : -1;
    case LVM_DELETEITEM:
        return DeleteItem(index);
    case LVM_DELETEALLITEMS:
        DeleteAllItems();
        return 1;
    case LVM_GETNEXTITEM:
        return NextItem(index, static_cast<UINT>(LOWORD(static_cast<std::uintptr_t>(lParam))));
    case LVM_GETITEMRECT:
        return rect && ItemRect(index, rect->left, *rect);
    case LVM_GETSUBITEMRECT:
        return rect && SubItemRect(index, rect->top, rect->left, *rect);
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* hit = reinterpret_cast<LVHITTESTINFO*>(lParam);
        return hit ? HitTest(*hit, message == LVM_SUBITEMHITTEST) : -1;
    }
    case LVM_ENSUREVISIBLE:
        return EnsureVisible(index, lParam != 0);
    case LVM_SCROLL:
        ScrollBy(index, static_cast<int>(lParam));
        return 1;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
        InvalidateRect(self_);
        return 1;
    case kEndLabelEdit:
        EndEdit(wParam != 0);
        return 0;
    case LVM_EDITLABEL:
        return static_cast<LRESULT>(index == -1 ? (EndEdit(false), HWND{}).value : EditLabel(index).value);
    case LVM_GETEDITCONTROL:
        return HandleToLParam(s_.edit);
    case LVM_INSERTCOLUMN: {
        const auto* column = reinterpret_cast<const LVCOLUMN*>(lParam);
        return column ? InsertColumn(index, *column) : -1;
    }
    case LVM_SETCOLUMN: {
        const auto* column = reinterpret_cast<const LVCOLUMN*>(lParam);
        return column && SetColumn(index, *column);
    }
    case LVM_GETCOLUMN: {
        auto* column = reinterpret_cast<LVCOLUMN*>(lParam);
        return column && GetColumn(index, *column);
    }
    case LVM_DELETECOLUMN:
        return DeleteColumn(index);
    case LVM_GETCOLUMNWIDTH:
        return ColumnWidth(index);
    case LVM_SETCOLUMNWIDTH:
        return SetColumnWidth(index, static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))));
    case LVM_GETHEADER:
        return HandleToLParam(s_.header);
    case LVM_GETTOPINDEX:
        return s_.top;
    case LVM_GETCOUNTPERPAGE:
        return PerPage();
    case LVM_SETITEMSTATE:
        if (!item)
            return 0;
        if (index == -1) {
            for (int i = 0; i < Count(); ++i)
                SetState(i, item->state, item->stateMask);
            return 1;
        }
        return SetState(index, item->state, item->stateMask);
    case LVM_GETITEMSTATE:
        return Has(index) ? static_cast<LRESULT>(s_.items[static_cast<std::size_t>(index)].state & lParam) : 0;
    case LVM_GETITEMTEXT:
        return CopyText(index, item);
    case LVM_SETITEMTEXT:
        if (!item)
            return 0;
        return SetItem(LVITEM{.mask = LVIF_TEXT, .iItem = index, .iSubItem = item->iSubItem, .pszText = item->pszText});
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(s_.items.begin(), s_.items.end(), [](const ListItem& i) { return i.state & LVIS_SELECTED; });
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
        const DWORD old = s_.exStyle;
        s_.exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return s_.exStyle;
    default:
        return DefWindowProc(self_, message, wParam, lParam);
    }
}

WindowProc MakeListView()
{
    auto state = std::make_shared<ListState>();
    return [state](HWND list, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return ListView(list, *state).Handle(message, wParam, lParam);
    };
}

}  // namespace qbwin::detail
