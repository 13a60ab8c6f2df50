// The list view: items with sub-item texts, images, states and data; columns kept in its
// header control; the geometry of qbwin/list_view.h for rectangles, hit tests and scrolling.
// Views other than the report view are laid out as the report view's first column.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "list_view_state.h"
#include "qbwin/dialog.h"
#include "ui_internal.h"

namespace qbwin::detail {

RECT ListView::Client() const
{
    RECT client;
    GetClientRect(self_, &client);
    return client;
}

int ListView::HeaderHeight() const
{
    return IsReport() && !(StyleOf(self_) & LVS_NOCOLUMNHEADER) ? kListHeaderHeight : 0;
}

int ListView::ImageWidth(int kind) const
{
    int cx = 0, cy = 0;
    return s_.images[static_cast<std::size_t>(kind)] &&
                   ImageList_GetIconSize(s_.images[static_cast<std::size_t>(kind)], &cx, &cy)
               ? cx
               : 0;
}

int ListView::RowHeight() const
{
    if (s_.measuredHeight > 0)
        return s_.measuredHeight;
    int height = kListRowHeight;
    for (const int kind : {LVSIL_SMALL, LVSIL_STATE}) {
        int cx = 0, cy = 0;
        if (s_.images[static_cast<std::size_t>(kind)] &&
            ImageList_GetIconSize(s_.images[static_cast<std::size_t>(kind)], &cx, &cy))
            height = std::max(height, cy + 2);
    }
    return height;
}

int ListView::ColumnWidth(int column) const
{
    if (!IsReport())
        return column == 0 ? Client().right : 0;
    HDITEM item{.mask = HDI_WIDTH};
    return SendMessage(s_.header, HDM_GETITEM, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item))
               ? item.cxy
               : 0;
}

int ListView::ColumnLeft(int column) const
{
    int left = 0;
    for (int i = 0; i < column; ++i)
        left += ColumnWidth(i);
    return left;
}

int ListView::TotalWidth() const
{
    return IsReport() ? ColumnLeft(ColumnCount()) : Client().right;
}

int ListView::PerPage() const
{
    return std::max(0, (Client().bottom - HeaderHeight()) / RowHeight());
}

int ListView::MaxTop() const
{
    return std::max(0, Count() - std::max(PerPage(), 1));
}

RECT ListView::Bounds(int item) const
{
    const int top = HeaderHeight() + (item - s_.top) * RowHeight();
    return RECT{-s_.scrollX, top, -s_.scrollX + TotalWidth(), top + RowHeight()};
}

bool ListView::ItemRect(int item, int code, RECT& rect) const
{
    if (!Has(item))
        return false;
    const RECT bounds = Bounds(item);
    const int icon = bounds.left + ImageWidth(LVSIL_STATE);
    const int label = icon + ImageWidth(LVSIL_SMALL);
    const int end = std::max(label, bounds.left + ColumnWidth(0));
    switch (code) {
    case LVIR_BOUNDS:
        rect = bounds;
        return true;
    case LVIR_ICON:
        rect = RECT{icon, bounds.top, label, bounds.bottom};
        return true;
    case LVIR_LABEL:
        rect = RECT{label, bounds.top, end, bounds.bottom};
        return true;
    case LVIR_SELECTBOUNDS:
        rect = RECT{icon, bounds.top, (s_.exStyle & LVS_EX_FULLROWSELECT) ? bounds.right : end, bounds.bottom};
        return true;
    default:
        return false;
    }
}

int ListView::ColumnOfSubItem(int subItem) const
{
    const auto found = std::find(s_.columnSubItems.begin(), s_.columnSubItems.end(), subItem);
    return found != s_.columnSubItems.end() ? static_cast<int>(found - s_.columnSubItems.begin()) : -1;
}

// Sub-item 0's bounds are the whole row's, as the platform gives them.
bool ListView::SubItemRect(int item, int subItem, int code, RECT& rect) const
{
    if (subItem == 0)
        return ItemRect(item, code, rect);
    const int column = ColumnOfSubItem(subItem);
    if (!Has(item) || column < 0 || (code != LVIR_BOUNDS && code != LVIR_ICON && code != LVIR_LABEL))
        return false;
    const RECT bounds = Bounds(item);
    const int left = bounds.left + ColumnLeft(column);
    rect = RECT{left, bounds.top, code == LVIR_ICON ? left : left + ColumnWidth(column), bounds.bottom};
    return true;
}

int ListView::HitTest(LVHITTESTINFO& info, bool subItems) const
{
    const RECT client = Client();
    const POINT at = info.pt;
    info.flags = 0;
    info.iItem = -1;
    info.iSubItem = 0;
    if (at.x < 0)
        info.flags |= LVHT_TOLEFT;
    if (at.x >= client.right)
        info.flags |= LVHT_TORIGHT;
    if (at.y >= client.bottom)
        info.flags |= LVHT_BELOW;
    if (info.flags || at.y < HeaderHeight()) {
        info.flags = info.flags ? info.flags : LVHT_NOWHERE;
        return -1;
    }
    const int row = s_.top + (at.y - HeaderHeight()) / RowHeight();
    const int x = at.x + s_.scrollX;
    if (!Has(row) || x < 0 || x >= TotalWidth()) {
        info.flags = LVHT_NOWHERE;
        return -1;
    }
    const int state = ImageWidth(LVSIL_STATE);
    const int icon = state + ImageWidth(LVSIL_SMALL);
    const bool fullRow = (s_.exStyle & LVS_EX_FULLROWSELECT) != 0;
    if (x < state)
        info.flags = LVHT_ONITEMSTATEICON;
    else if (x < icon)
        info.flags = LVHT_ONITEMICON;
    else if (x < std::max(icon, ColumnWidth(0)) || fullRow || subItems)
        info.flags = LVHT_ONITEMLABEL;
    else
        info.flags = LVHT_NOWHERE;
    if (subItems) {
        for (int column = 0, left = 0; column < ColumnCount() || (!IsReport() && column == 0); ++column) {
            left += ColumnWidth(column);
            if (x < left) {
                info.iSubItem = IsReport() ? s_.columnSubItems[static_cast<std::size_t>(column)] : 0;
                break;
            }
        }
    }
    info.iItem = info.flags == LVHT_NOWHERE ? -1 : row;
    return info.iItem;
}

// The header moves with the horizontal scroll, as wide as the client plus what is scrolled off.
void ListView::PlaceHeader()
{
    const RECT client = Client();
    MoveWindow(s_.header, -s_.scrollX, 0, client.right + s_.scrollX, HeaderHeight(), false);
}

void ListView::SetTop(int top)
{
    top = std::clamp(top, 0, MaxTop());
    if (top != s_.top) {
        s_.top = top;
        InvalidateRect(self_);
    }
}

// Vertically by whole rows, to the nearest; horizontally by pixels within the columns.
void ListView::ScrollBy(int dx, int dy)
{
    const int row = RowHeight();
    const int rows = dy >= 0 ? (dy + row / 2) / row : -((-dy + row / 2) / row);
    SetTop(s_.top + rows);
    const int scrollX = std::clamp(s_.scrollX + dx, 0, std::max(0, TotalWidth() - Client().right));
    if (scrollX != s_.scrollX) {
        s_.scrollX = scrollX;
        PlaceHeader();
        InvalidateRect(self_);
    }
}

bool ListView::EnsureVisible(int item, bool partly)
{
    if (!Has(item))
        return false;
    const int perPage = PerPage();
    if (item < s_.top) {
        SetTop(item);
        return true;
    }
    const bool roomLeft = (Client().bottom - HeaderHeight()) % RowHeight() != 0;
    if (item < s_.top + perPage || (partly && roomLeft && item == s_.top + perPage))
        return true;
    SetTop(item - std::max(perPage, 1) + 1);
    return true;
}

void ListView::OnScroll(UINT message, WPARAM wParam)
{
    const UINT request = LOWORD(wParam);
    const int position = static_cast<int>(HIWORD(wParam));
    if (message == WM_VSCROLL) {
        const int page = std::max(PerPage(), 1);
        const int targets[] = {s_.top - 1, s_.top + 1, s_.top - page, s_.top + page, position, position, 0, MaxTop()};
        if (request < std::size(targets))
            SetTop(targets[request]);
        return;
    }
    const int page = Client().right;
    const int targets[] = {s_.scrollX - kScrollLine, s_.scrollX + kScrollLine, s_.scrollX - page, s_.scrollX + page,
                           position, position, 0, TotalWidth()};
    if (request < std::size(targets))
        ScrollBy(targets[request] - s_.scrollX, 0);
}

LRESULT ListView::Notify(NMHDR& header, UINT code) const
{
    header.hwndFrom = self_;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(self_));
    header.code = code;
    const HWND parent = GetParent(self_);
    return parent ? SendMessage(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) : 0;
}

LRESULT ListView::NotifyItem(UINT code, int item, UINT newState, UINT oldState, UINT changed, POINT at) const
{
    NMLISTVIEW info;
    info.iItem = item;
    info.uNewState = newState;
    info.uOldState = oldState;
    info.uChanged = changed;
    info.ptAction = at;
    info.lParam = Has(item) ? s_.items[static_cast<std::size_t>(item)].data : 0;
    return Notify(info.hdr, code);
}

// The text of a cell, asked from the parent when it is a callback.
std::string ListView::Text(int item, int subItem)
{
    ListItem& it = s_.items[static_cast<std::size_t>(item)];
    if (subItem < 0 || static_cast<std::size_t>(subItem) >= it.cells.size())
        return {};
    if (!it.cells[static_cast<std::size_t>(subItem)].callback)
        return it.cells[static_cast<std::size_t>(subItem)].text;
    std::vector<char> buffer(kTextMax, '\0');
    NMLVDISPINFO info;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = item;
    info.item.iSubItem = subItem;
    info.item.pszText = buffer.data();
    info.item.cchTextMax = kTextMax;
    info.item.lParam = it.data;
    Notify(info.hdr, LVN_GETDISPINFO);
    std::string text = info.item.pszText && info.item.pszText != LPSTR_TEXTCALLBACK ? info.item.pszText : "";
    if (Has(item) && (info.item.mask & LVIF_DI_SETITEM))
        s_.items[static_cast<std::size_t>(item)].cells[static_cast<std::size_t>(subItem)] = ListCell{text, false};
    return text;
}

// Nothing is drawn, but a paint asks for what it would draw, the texts of the rows in view
// (the one partly in view too), so that a parent answering LVN_GETDISPINFO sees each repaint.
void ListView::Paint()
{
    const int columns = IsReport() ? std::max(ColumnCount(), 1) : 1;
    const int last = s_.top + PerPage();
    for (int item = s_.top; item <= last; ++item) {
        for (int subItem = 0; subItem < columns; ++subItem) {
            if (!IsWindow(self_) || item >= Count())
                return;
            Text(item, subItem);
        }
    }
}

int ListView::Image(int item)
{
    const ListItem& it = s_.items[static_cast<std::size_t>(item)];
    if (it.image != I_IMAGECALLBACK)
        return it.image;
    NMLVDISPINFO info;
    info.item.mask = LVIF_IMAGE;
    info.item.iItem = item;
    info.item.lParam = it.data;
    Notify(info.hdr, LVN_GETDISPINFO);
    // The parent may answer with a state image under the state-image mask instead: what the
    // item shows, so it is kept without a change to tell.
    if (Has(item) && (info.item.stateMask & LVIS_STATEIMAGEMASK)) {
        UINT& state = s_.items[static_cast<std::size_t>(item)].state;
        state = (state & ~LVIS_STATEIMAGEMASK) | (info.item.state & LVIS_STATEIMAGEMASK);
    }
    return info.item.iImage;
}

bool ListView::GetItem(LVITEM& out)
{
    if (!Has(out.iItem) || out.iSubItem < 0)
        return false;
    if (out.mask & LVIF_TEXT)
        CopyText(out.iItem, &out);
    if ((out.mask & LVIF_IMAGE) && out.iSubItem == 0)
        out.iImage = Image(out.iItem);
    if (!Has(out.iItem))
        return false;
    const ListItem& it = s_.items[static_cast<std::size_t>(out.iItem)];
    if (out.mask & LVIF_PARAM)
        out.lParam = it.data;
    if (out.mask & LVIF_STATE)
        out.state = it.state & out.stateMask;
    return true;
}

LRESULT ListView::CopyText(int item, LVITEM* out)
{
    if (!Has(item) || !out || !out->pszText || out->cchTextMax <= 0)
        return 0;
    const std::string text = Text(item, out->iSubItem);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(out->cchTextMax - 1));
    text.copy(out->pszText, n);
    out->pszText[n] = '\0';
    return static_cast<LRESULT>(n);
}

bool ListView::SetItem(const LVITEM& in)
{
    if (!Has(in.iItem) || in.iSubItem < 0)
        return false;
    ListItem& it = s_.items[static_cast<std::size_t>(in.iItem)];
    if (static_cast<std::size_t>(in.iSubItem) >= it.cells.size())
        it.cells.resize(static_cast<std::size_t>(in.iSubItem) + 1);
    const UINT changed = in.iSubItem == 0 ? in.mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM) : 0;
    if (changed && NotifyItem(LVN_ITEMCHANGING, in.iItem, it.state, it.state, changed))
        return false;
    ListItem& now = s_.items[static_cast<std::size_t>(in.iItem)];  // the handler may have changed the list
    if (in.mask & LVIF_TEXT) {
        const bool callback = in.pszText == LPSTR_TEXTCALLBACK;
        now.cells[static_cast<std::size_t>(in.iSubItem)] = ListCell{callback || !in.pszText ? "" : in.pszText, callback};
    }
    if ((in.mask & LVIF_IMAGE) && in.iSubItem == 0)
        now.image = in.iImage;
    if ((in.mask & LVIF_PARAM) && in.iSubItem == 0)
        now.data = in.lParam;
    InvalidateRect(self_);
    if (changed)
        NotifyItem(LVN_ITEMCHANGED, in.iItem, now.state, now.state, changed);
    if ((in.mask & LVIF_STATE) && in.iSubItem == 0)
        SetState(in.iItem, in.state, in.stateMask);
    return true;
}

int ListView::InsertItem(const LVITEM& in)
{
    if (in.iSubItem != 0 || in.iItem < 0)
        return -1;
    const int at = std::min(in.iItem, Count());
    ListItem item;
    item.cells.resize(1);
    if (in.mask & LVIF_TEXT)
        item.cells[0] = ListCell{in.pszText && in.pszText != LPSTR_TEXTCALLBACK ? in.pszText : "",
                             in.pszText == LPSTR_TEXTCALLBACK};
    item.image = (in.mask & LVIF_IMAGE) ? in.iImage : 0;
    item.data = (in.mask & LVIF_PARAM) ? in.lParam : 0;
    item.state = (in.mask & LVIF_STATE) ? in.state & in.stateMask : 0;
    s_.items.insert(s_.items.begin() + at, std::move(item));
    if (s_.editItem >= at)
        ++s_.editItem;
    InvalidateRect(self_);
    NotifyItem(LVN_INSERTITEM, at, 0, 0, 0);
    return at;
}

bool ListView::DeleteItem(int item)
{
    if (!Has(item))
        return false;
    if (item == s_.editItem)
        EndEdit(false);
    NotifyItem(LVN_DELETEITEM, item, 0, 0, 0);
    if (!Has(item))
        return false;
    s_.items.erase(s_.items.begin() + item);
    if (s_.editItem > item)
        --s_.editItem;
    SetTop(s_.top);
    InvalidateRect(self_);
    return true;
}

// LVN_DELETEALLITEMS answered TRUE spares the notification of each item.
void ListView::DeleteAllItems()
{
    EndEdit(false);
    NMLISTVIEW info;
    if (!Notify(info.hdr, LVN_DELETEALLITEMS)) {
        for (int i = 0; i < Count(); ++i)
            NotifyItem(LVN_DELETEITEM, i, 0, 0, 0);
    }
    s_.items.clear();
    s_.top = 0;
    InvalidateRect(self_);
}

// One item's state, told with LVN_ITEMCHANGING (TRUE refuses) and LVN_ITEMCHANGED; focus
// leaves the item that had it, and a single-selection list keeps one selected item.
bool ListView::SetState(int item, UINT state, UINT mask)
{
    if (!Has(item))
        return false;
    const UINT old = s_.items[static_cast<std::size_t>(item)].state;
    const UINT now = (old & ~mask) | (state & mask);
    if (now == old)
        return true;
    if (NotifyItem(LVN_ITEMCHANGING, item, now, old, LVIF_STATE))
        return false;
    const auto taken = [&](UINT bit, bool single) {
        if (!(now & bit) || (old & bit) || !single)
            return;
        for (int other = 0; other < Count(); ++other) {
            if (other != item && (s_.items[static_cast<std::size_t>(other)].state & bit))
                SetState(other, 0, bit);
        }
    };
    taken(LVIS_FOCUSED, true);
    taken(LVIS_SELECTED, (StyleOf(self_) & LVS_SINGLESEL) != 0);
    if (!Has(item))
        return false;
    s_.items[static_cast<std::size_t>(item)].state = now;
    InvalidateRect(self_);
    NotifyItem(LVN_ITEMCHANGED, item, now, old, LVIF_STATE);
    return true;
}

void ListView::SelectOnly(int item)
{
    for (int other = 0; other < Count(); ++other) {
        if (other != item)
            SetState(other, 0, LVIS_SELECTED);
    }
    if (Has(item))
        SetState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

int ListView::NextItem(int start, UINT flags) const
{
    const UINT wanted = flags & (LVNI_SELECTED | LVNI_FOCUSED);
    for (int i = std::max(start + 1, 0); i < Count(); ++i) {
        const UINT state = s_.items[static_cast<std::size_t>(i)].state;
        if ((!(wanted & LVNI_SELECTED) || (state & LVIS_SELECTED)) && (!(wanted & LVNI_FOCUSED) || (state & LVIS_FOCUSED)))
            return i;
    }
    return -1;
}

// Column 0 is always left-aligned, as the platform keeps it.
int ListView::InsertColumn(int index, const LVCOLUMN& in)
{
    if (index < 0)
        return -1;
    const int at = std::min(index, ColumnCount());
    HDITEM item{.mask = HDI_FORMAT | HDI_WIDTH};
    item.fmt = HDF_STRING | (at == 0 ? HDF_LEFT : ((in.mask & LVCF_FMT) ? in.fmt & LVCFMT_JUSTIFYMASK : 0));
    item.cxy = (in.mask & LVCF_WIDTH) ? in.cx : 0;
    if ((in.mask & LVCF_TEXT) && in.pszText) {
        item.mask |= HDI_TEXT;
        item.pszText = in.pszText;
    }
    const auto inserted =
        SendMessage(s_.header, HDM_INSERTITEM, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
    if (inserted < 0)
        return -1;
    s_.columnSubItems.insert(s_.columnSubItems.begin() + at, (in.mask & LVCF_SUBITEM) ? in.iSubItem : at);
    InvalidateRect(self_);
    return at;
}

bool ListView::SetColumn(int index, const LVCOLUMN& in)
{
    if (index < 0 || index >= ColumnCount())
        return false;
    HDITEM item;
    if (in.mask & LVCF_FMT) {
        item.mask |= HDI_FORMAT;
        item.fmt = HDF_STRING | (in.fmt & LVCFMT_JUSTIFYMASK);
    }
    if (in.mask & LVCF_WIDTH) {
        item.mask |= HDI_WIDTH;
        item.cxy = in.cx;
    }
    if ((in.mask & LVCF_TEXT) && in.pszText) {
        item.mask |= HDI_TEXT;
        item.pszText = in.pszText;
    }
    if (in.mask & LVCF_SUBITEM)
        s_.columnSubItems[static_cast<std::size_t>(index)] = in.iSubItem;
    InvalidateRect(self_);
    return SendMessage(s_.header, HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
}

bool ListView::GetColumn(int index, LVCOLUMN& out) const
{
    if (index < 0 || index >= ColumnCount())
        return false;
    HDITEM item{.mask = HDI_FORMAT | HDI_WIDTH | HDI_TEXT};
    item.pszText = out.pszText;
    item.cchTextMax = (out.mask & LVCF_TEXT) ? out.cchTextMax : 0;
    SendMessage(s_.header, HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    if (out.mask & LVCF_FMT)
        out.fmt = item.fmt & HDF_JUSTIFYMASK;
    if (out.mask & LVCF_WIDTH)
        out.cx = item.cxy;
    if (out.mask & LVCF_SUBITEM)
        out.iSubItem = s_.columnSubItems[static_cast<std::size_t>(index)];
    return true;
}

bool ListView::DeleteColumn(int index)
{
    if (!SendMessage(s_.header, HDM_DELETEITEM, static_cast<WPARAM>(index), 0))
        return false;
    s_.columnSubItems.erase(s_.columnSubItems.begin() + index);
    ScrollBy(0, 0);
    InvalidateRect(self_);
    return true;
}

bool ListView::SetColumnWidth(int index, int width)
{
    HDITEM item{.mask = HDI_WIDTH};
    item.cxy = width;
    const bool set =
        SendMessage(s_.header, HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
    ScrollBy(0, 0);
    InvalidateRect(self_);
    return set;
}

}  // namespace qbwin::detail
