#include "DynamicListCtrl.h"

#include <algorithm>

#include "InCellDate.h"
#include "InCellEdit.h"
#include "InCellList.h"

using namespace qbwin;

namespace {

constexpr int kNarrowestEditableColumn = 10;

}  // namespace

int CDynamicListCtrl::ColumnCount() const
{
    const HWND header = HandleFromParam(static_cast<std::uintptr_t>(SendMessage(LVM_GETHEADER)));
    return static_cast<int>(qbwin::SendMessage(header, HDM_GETITEMCOUNT, 0, 0));
}

int CDynamicListCtrl::HitTestEx(POINT point, int* column) const
{
    const int hit = HitTest(point);
    if (column)
        *column = 0;
    if ((GetStyle() & LVS_TYPEMASK) != LVS_REPORT)
        return hit;
    const int top = GetTopIndex();
    const int last = std::min(top + GetCountPerPage(), GetItemCount() - 1);
    const int columns = ColumnCount();
    for (int row = top; row <= last; ++row) {
        RECT bounds;
        if (!GetItemRect(row, &bounds, LVIR_BOUNDS) || !bounds.Contains(point.x, point.y))
            continue;
        int left = bounds.left;
        for (int c = 0; c < columns; ++c) {
            const int width = GetColumnWidth(c);
            if (point.x >= left && point.x <= left + width) {
                if (column)
                    *column = c;
                return row;
            }
            left += width;
        }
    }
    return -1;
}

bool CDynamicListCtrl::GetCellRect(int row, int column, RECT& rect)
{
    if (!EnsureVisible(row, true))
        return false;
    if (column < 0 || column >= ColumnCount() || GetColumnWidth(column) < kNarrowestEditableColumn)
        return false;
    int offset = 0;
    for (int c = 0; c < column; ++c)
        offset += GetColumnWidth(c);
    RECT bounds;
    RECT client;
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS))
        return false;
    GetClientRect(&client);
    const int left = bounds.left + offset;
    if (left < 0 || left > client.right) {
        // The list may not scroll all the way, so the row is measured again.
        Scroll(SIZE{left, 0});
        GetItemRect(row, &bounds, LVIR_BOUNDS);
    }
    rect = bounds;
    rect.left = bounds.left + offset;
    rect.right = std::min<LONG>(rect.left + GetColumnWidth(column), client.right);
    return true;
}

void CDynamicListCtrl::EndOpenEditor()
{
    const HWND editor = GetOpenEditor();
    const HWND focus = qbwin::GetFocus();
    if (editor && focus && (focus == editor || IsChild(editor, focus)))
        qbwin::SetFocus(m_hWnd);
}

bool CDynamicListCtrl::PlaceEditor(int row, int column, RECT& rect)
{
    EndOpenEditor();
    if (!GetCellRect(row, column, rect))
        return false;
    SetCurrentCell(row, column);
    return true;
}

void CDynamicListCtrl::Opened(CWnd& editor)
{
    m_hEditor = editor.m_hWnd;
    // Taken now, so that a list scrolled before the editor opened does not end it at once.
    m_nTopRow = GetTopIndex();
    editor.SetFocus();
}

CInCellList* CDynamicListCtrl::ShowInPlaceList(int row, int column, const std::vector<std::string>& choices,
                                               int selected, std::string* target)
{
    RECT cell;
    if (!PlaceEditor(row, column, cell))
        return nullptr;
    CInCellList* editor = CInCellList::Open(*this, cell, choices, selected, target, row, column);
    if (editor)
        Opened(*editor);
    return editor;
}

CInCellEdit* CDynamicListCtrl::EditSubLabel(std::string* target, int row, int column)
{
    RECT rect;
    if (!PlaceEditor(row, column, rect))
        return nullptr;
    rect.bottom += 4;
    CInCellEdit* editor = CInCellEdit::Open(*this, rect, target, row, column);
    if (editor)
        Opened(*editor);
    return editor;
}

CInCellDate* CDynamicListCtrl::ShowInPlaceDate(int row, int column, std::string* target)
{
    RECT rect;
    if (!PlaceEditor(row, column, rect))
        return nullptr;
    rect.bottom += m_bTallerRows ? rect.Height() / 2 : 4;
    CInCellDate* editor = CInCellDate::Open(*this, rect, target, row, column);
    if (editor)
        Opened(*editor);
    return editor;
}

HWND CDynamicListCtrl::GetOpenEditor() const
{
    return IsWindow(m_hEditor) ? m_hEditor : HWND{};
}

bool CDynamicListCtrl::EndEditIfScrolled()
{
    const int top = GetTopIndex();
    const HWND editor = GetOpenEditor();
    if (top == m_nTopRow || !editor)
        return false;
    qbwin::PostMessage(editor, WM_KILLFOCUS, 0, 0);
    m_hEditor = HWND{};
    m_nTopRow = top;
    return true;
}
