// The framework's wrappers of the list view, its header and image lists (qbwin/list_view.h).
#pragma once

#include <map>
#include <string>

#include "qbwin/framework.h"
#include "qbwin/list_view.h"

namespace qbwin {

// Owns its image list: the list is destroyed with the object unless detached.
class CImageList : public CObject {
public:
    CImageList() = default;
    ~CImageList() override;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CImageList, CObject>("CImageList"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    bool Create(int cx, int cy, UINT flags, int initial, int grow);
    // From a bitmap resource of the resource module, cut into images `cx` wide.
    bool Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    int Add(HBITMAP images, COLORREF mask);
    int GetImageCount() const;
    bool DeleteImageList();
    HIMAGELIST Detach();
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    operator HIMAGELIST() const { return m_hImageList; }

    HIMAGELIST m_hImageList{};
};

class CHeaderCtrl : public CWnd {
public:
    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CHeaderCtrl, CWnd>("CHeaderCtrl"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
    int GetItemCount() const;
    bool GetItem(int index, HDITEM* item) const;
    bool SetItem(int index, const HDITEM* item);
    bool GetItemRect(int index, RECT* rect) const;
};

class CListCtrl : public CWnd {
public:
    CListCtrl() = default;
    ~CListCtrl() override;

    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CListCtrl, CWnd>("CListCtrl"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Columns. A width of -1 leaves the column 0 wide; a sub-item of -1 takes the column's index.
    int InsertColumn(int column, const LVCOLUMN* info);
    int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    bool DeleteColumn(int column);
    bool GetColumn(int column, LVCOLUMN* info) const;
    bool SetColumn(int column, const LVCOLUMN* info);
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    CHeaderCtrl* GetHeaderCtrl();

    // Items.
    int InsertItem(const LVITEM* item);
    int InsertItem(int index, const char* text);
    int InsertItem(int index, const char* text, int image);
    int InsertItem(UINT mask, int index, const char* text, UINT state, UINT stateMask, int image, LPARAM data);
    bool DeleteItem(int index);
    bool DeleteAllItems();
    int GetItemCount() const;
    bool GetItem(LVITEM* item) const;
    bool SetItem(const LVITEM* item);
    std::string GetItemText(int index, int subItem) const;
    bool SetItemText(int index, int subItem, const char* text);
    LPARAM GetItemData(int index) const;
    bool SetItemData(int index, LPARAM data);
    UINT GetItemState(int index, UINT mask) const;
    bool SetItemState(int index, UINT state, UINT mask);
    int GetNextItem(int index, int flags) const;
    UINT GetSelectedCount() const;

    // Geometry and scrolling.
    bool GetItemRect(int index, RECT* rect, UINT code) const;
    bool GetSubItemRect(int index, int subItem, int code, RECT& rect) const;
    int HitTest(POINT point, UINT* flags = nullptr) const;
    int HitTest(LVHITTESTINFO* info) const;
    int SubItemHitTest(LVHITTESTINFO* info) const;
    bool EnsureVisible(int index, bool partialOk);
    bool Scroll(SIZE size);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    bool RedrawItems(int first, int last);
    bool Update(int index);

    // The image list set through this object before (null for one set otherwise).
    CImageList* SetImageList(CImageList* list, int kind);
    HIMAGELIST GetImageList(int kind) const;

    COLORREF GetBkColor() const;
    bool SetBkColor(COLORREF color);
    bool SetTextColor(COLORREF color);
    bool SetTextBkColor(COLORREF color);
    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD style);

    // The edit over the label, or null when the label cannot be edited.
    HWND EditLabel(int index);
    HWND GetEditControl() const;

private:
    CHeaderCtrl header_;
    std::map<int, CImageList*> imageLists_;
};

}  // namespace qbwin
