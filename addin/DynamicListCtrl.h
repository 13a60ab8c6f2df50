// A report list whose cells are edited in place. The list finds the cell under a point,
// works out a cell's rectangle (scrolling it into view) and opens one of three small editors
// exactly over a cell: an edit box, a drop-down list or an up-down date picker. An editor is
// a child window of the list with the list's control id; it writes its text into a target
// string the caller names and owns (it must outlive the editor), tells the list's parent
// that the edit ended with LVN_ENDLABELEDIT (which the framework reflects to the list), and
// destroys itself. Editing ends whenever the editor loses the focus: Return, Tab, a click on
// another control, another editor opening; Escape ends it cancelled (the target unchanged,
// the notification without text). At most one editor per list is open at a time.
//
// The list must be bound to its window (DDX_Control or SubclassDlgItem) so that it sees the
// editors' notifications. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "qbwin/framework_lists.h"

class CInCellDate;
class CInCellEdit;
class CInCellList;

// Posted to the list by an editor that ends on a navigation key: wParam the key (VK_UP,
// VK_DOWN, or VK_RETURN from the edit box), lParam the editor's row. It arrives after the
// ending editor has sent its notification and posted its own close.
inline constexpr qbwin::UINT WM_INCELL_NAVIGATE = qbwin::WM_USER + 3;

class CDynamicListCtrl : public qbwin::CListCtrl {
public:
    CDynamicListCtrl() = default;

    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CDynamicListCtrl, qbwin::CListCtrl>("CDynamicListCtrl");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    // The row under the point (client coordinates), with its column; -1 when the point is on
    // no cell. A point on the border between two columns counts for the left one.
    int HitTestEx(qbwin::POINT point, int* column) const;

    // The cell's rectangle in client coordinates, after making its row visible and scrolling
    // a cell whose left edge is out of view towards the list's left edge (as far as the list
    // scrolls); cut at the client's right edge. False for a row that cannot be shown, a column the header does not have, or a
    // column narrower than 10 pixels.
    bool GetCellRect(int row, int column, qbwin::RECT& rect);

    // Each opens its editor over the cell, gives it the focus and remembers it as the open
    // editor; null when the cell has no rectangle or the window cannot be made.
    // The drop-down offers `choices` in their order with `selected` preselected.
    CInCellList* ShowInPlaceList(int row, int column, const std::vector<std::string>& choices, int selected,
                                 std::string* target);
    // The edit box holds the target's text, all of it selected.
    CInCellEdit* EditSubLabel(std::string* target, int row, int column);
    // The date picker starts at the target read as MM/DD/YYYY, or today when it does not read
    // as one; it writes the date back as MM/DD/YYYY.
    CInCellDate* ShowInPlaceDate(int row, int column, std::string* target);

    // The editor opened last, while it is still open; null otherwise.
    qbwin::HWND GetOpenEditor() const;

    // Ends the open editor at once, as accepted, by giving the focus back to the list; the
    // openers do this first, so that a new editor starts from what the old one wrote.
    void EndOpenEditor();

    // For the parent's cell-text handler: when the list has scrolled since the open editor
    // opened, ends that editor (as accepted; it loses its cell) and takes the new top row.
    // True when an editor was ended.
    bool EndEditIfScrolled();

    // When set (the default), the date editor is half a row taller than its cell; when
    // clear, 4 pixels taller.
    void SetTallerRows(bool taller) { m_bTallerRows = taller; }
    bool HasTallerRows() const { return m_bTallerRows; }

    // The cell being edited or last hit.
    int CurrentRow() const { return m_nCurRow; }
    int CurrentColumn() const { return m_nCurColumn; }

protected:
    void SetCurrentCell(int row, int column)
    {
        m_nCurRow = row;
        m_nCurColumn = column;
    }

private:
    int ColumnCount() const;
    // Shared by the three openers: the editor's place and the bookkeeping once it is open.
    bool PlaceEditor(int row, int column, qbwin::RECT& rect);
    void Opened(qbwin::CWnd& editor);

    int m_nCurColumn = 0;
    int m_nCurRow = 0;
    int m_nTopRow = 0;  // the top row when the open editor opened
    qbwin::HWND m_hEditor{};
    bool m_bTallerRows = true;
};
