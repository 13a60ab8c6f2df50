// What the list view's files share: its items, its state and the procedure's class.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "qbwin/list_view.h"
#include "ui_internal.h"

namespace qbwin::detail {

// How much of a text the list asks its parent for at a time.
inline constexpr int kTextMax = 1024;
// Pixels a horizontal line scroll moves.
inline constexpr int kScrollLine = 8;
// What the label's edit sends its list when it is done: wParam TRUE when accepted.
inline constexpr UINT kEndLabelEdit = WM_USER + 0x7F10;

struct ListCell {
    std::string text;
    bool callback = false;
};

struct ListItem {
    std::vector<ListCell> cells;  // by sub-item
    int image = 0;
    UINT state = 0;
    LPARAM data = 0;
};

struct ListState {
    HWND header{};
    std::vector<ListItem> items;
    std::vector<int> columnSubItems;  // the sub-item each column shows
    std::array<HIMAGELIST, 3> images{};
    int top = 0;
    int scrollX = 0;
    int measuredHeight = 0;  // from WM_MEASUREITEM while owner-drawn
    COLORREF background = 0xFFFFFF, text = 0, textBackground = 0xFFFFFF;
    DWORD exStyle = 0;
    LRESULT font = 0;
    HWND edit{};
    int editItem = -1;
    bool clickPending = false;
};

class ListView {
public:
    ListView(HWND self, ListState& s) : self_(self), s_(s) {}

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    int Count() const { return static_cast<int>(s_.items.size()); }
    bool Has(int index) const { return index >= 0 && index < Count(); }
    bool IsReport() const { return (StyleOf(self_) & LVS_TYPEMASK) == LVS_REPORT; }
    int ColumnCount() const { return static_cast<int>(SendMessage(s_.header, HDM_GETITEMCOUNT, 0, 0)); }

    // Geometry.
    RECT Client() const;
    int HeaderHeight() const;
    int ImageWidth(int kind) const;
    int RowHeight() const;
    int ColumnWidth(int column) const;
    int ColumnLeft(int column) const;
    int TotalWidth() const;
    int PerPage() const;
    int MaxTop() const;
    RECT Bounds(int item) const;
    bool ItemRect(int item, int code, RECT& rect) const;
    bool SubItemRect(int item, int subItem, int code, RECT& rect) const;
    int ColumnOfSubItem(int subItem) const;
    int HitTest(LVHITTESTINFO& info, bool subItems) const;
    void PlaceHeader();
    void SetTop(int top);
    void ScrollBy(int dx, int dy);
    bool EnsureVisible(int item, bool partly);
    void OnScroll(UINT message, WPARAM wParam);

    // Items.
    LRESULT Notify(NMHDR& header, UINT code) const;
    LRESULT NotifyItem(UINT code, int item, UINT newState, UINT oldState, UINT changed, POINT at = {}) const;
    std::string Text(int item, int subItem);
    void Paint();
    int Image(int item);
    bool GetItem(LVITEM& out);
    bool SetItem(const LVITEM& in);
    int InsertItem(const LVITEM& in);
    bool DeleteItem(int item);
    void DeleteAllItems();
    bool SetState(int item, UINT state, UINT mask);
    void SelectOnly(int item);
    int NextItem(int start, UINT flags) const;
    LRESULT CopyText(int item, LVITEM* out);

    // Columns.
    int InsertColumn(int index, const LVCOLUMN& in);
    bool SetColumn(int index, const LVCOLUMN& in);
    bool GetColumn(int index, LVCOLUMN& out) const;
    bool DeleteColumn(int index);
    bool SetColumnWidth(int index, int width);

    // A person's input and label editing.
    void OnButtonDown(LPARAM at, bool twice);
    void OnButtonUp(LPARAM at);
    void OnKey(WPARAM key);
    HWND EditLabel(int item);
    void EndEdit(bool accept);
    void Create();

    HWND self_;
    ListState& s_;
};

}  // namespace qbwin::detail
