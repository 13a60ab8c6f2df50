// The framework's list view, header and image list wrappers: thin calls on the controls.
#include "qbwin/framework_lists.h"

#include <utility>

namespace qbwin {

namespace {

LPARAM Ptr(const void* p)
{
    return reinterpret_cast<LPARAM>(p);
}

WPARAM Index(int index)
{
    return static_cast<WPARAM>(static_cast<std::intptr_t>(index));
}

}  // namespace

CImageList::~CImageList()
{
    DeleteImageList();
}

bool CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return static_cast<bool>(m_hImageList);
}

bool CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask)
{
    DeleteImageList();
    m_hImageList = ImageList_LoadBitmap(GetResourceModule(), ResourceName(bitmapId), cx, grow, mask);
    return static_cast<bool>(m_hImageList);
}

int CImageList::Add(HBITMAP images, COLORREF mask)
{
    return ImageList_AddMasked(m_hImageList, images, mask);
}

int CImageList::GetImageCount() const
{
    return ImageList_GetImageCount(m_hImageList);
}

bool CImageList::DeleteImageList()
{
    const HIMAGELIST list = Detach();
    return list && ImageList_Destroy(list);
}

HIMAGELIST CImageList::Detach()
{
    return std::exchange(m_hImageList, HIMAGELIST{});
}

int CHeaderCtrl::GetItemCount() const
{
    return static_cast<int>(SendMessage(HDM_GETITEMCOUNT));
}

bool CHeaderCtrl::GetItem(int index, HDITEM* item) const
{
    return SendMessage(HDM_GETITEM, Index(index), Ptr(item)) != 0;
}

bool CHeaderCtrl::SetItem(int index, const HDITEM* item)
{
    return SendMessage(HDM_SETITEM, Index(index), Ptr(item)) != 0;
}

bool CHeaderCtrl::GetItemRect(int index, RECT* rect) const
{
    return SendMessage(HDM_GETITEMRECT, Index(index), Ptr(rect)) != 0;
}

// The header is the list's child: the list's destruction takes it.
CListCtrl::~CListCtrl()
{
    header_.Detach();
}

bool CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, WC_LISTVIEW, "", style, rect, parent, static_cast<int>(id));
}

int CListCtrl::InsertColumn(int column, const LVCOLUMN* info)
{
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, Index(column), Ptr(info)));
}

int CListCtrl::InsertColumn(int column, const char* heading, int format, int width, int subItem)
{
    LVCOLUMN info{.mask = LVCF_TEXT | LVCF_FMT, .fmt = format, .pszText = const_cast<char*>(heading)};
    if (width != -1) {
        info.mask |= LVCF_WIDTH;
        info.cx = width;
    }
    if (subItem != -1) {
        info.mask |= LVCF_SUBITEM;
        info.iSubItem = subItem;
    }
    return InsertColumn(column, &info);
}

bool CListCtrl::DeleteColumn(int column)
{
    return SendMessage(LVM_DELETECOLUMN, Index(column)) != 0;
}

bool CListCtrl::GetColumn(int column, LVCOLUMN* info) const
{
    return SendMessage(LVM_GETCOLUMN, Index(column), Ptr(info)) != 0;
}

bool CListCtrl::SetColumn(int column, const LVCOLUMN* info)
{
    return SendMessage(LVM_SETCOLUMN, Index(column), Ptr(info)) != 0;
}

int CListCtrl::GetColumnWidth(int column) const
{
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, Index(column)));
}

bool CListCtrl::SetColumnWidth(int column, int width)
{
    return SendMessage(LVM_SETCOLUMNWIDTH, Index(column), MAKELPARAM(static_cast<unsigned>(width), 0)) != 0;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl()
{
    const HWND header = HandleFromParam(static_cast<std::uintptr_t>(SendMessage(LVM_GETHEADER)));
    if (header_.m_hWnd != header) {
        header_.Detach();
        if (header)
            header_.Attach(header);
    }
    return header_.m_hWnd ? &header_ : nullptr;
}

int CListCtrl::InsertItem(const LVITEM* item)
{
    return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, Ptr(item)));
}

int CListCtrl::InsertItem(int index, const char* text)
{
    return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int index, const char* text, int image)
{
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, index, text, 0, 0, image, 0);
}

int CListCtrl::InsertItem(UINT mask, int index, const char* text, UINT state, UINT stateMask, int image, LPARAM data)
{
    const LVITEM item{.mask = mask, .iItem = index, .state = state, .stateMask = stateMask,
                      .pszText = const_cast<char*>(text), .iImage = image, .lParam = data};
    return InsertItem(&item);
}

bool CListCtrl::DeleteItem(int index)
{
    return SendMessage(LVM_DELETEITEM, Index(index)) != 0;
}

bool CListCtrl::DeleteAllItems()
{
    return SendMessage(LVM_DELETEALLITEMS) != 0;
}

int CListCtrl::GetItemCount() const
{
    return static_cast<int>(SendMessage(LVM_GETITEMCOUNT));
}

bool CListCtrl::GetItem(LVITEM* item) const
{
    return SendMessage(LVM_GETITEM, 0, Ptr(item)) != 0;
}

bool CListCtrl::SetItem(const LVITEM* item)
{
    return SendMessage(LVM_SETITEM, 0, Ptr(item)) != 0;
}

std::string CListCtrl::GetItemText(int index, int subItem) const
{
    std::string text(1024, '\0');
    LVITEM item{.iSubItem = subItem, .pszText = text.data(), .cchTextMax = static_cast<int>(text.size())};
    text.resize(static_cast<std::size_t>(SendMessage(LVM_GETITEMTEXT, Index(index), Ptr(&item))));
    return text;
}

bool CListCtrl::SetItemText(int index, int subItem, const char* text)
{
    LVITEM item{.iSubItem = subItem, .pszText = const_cast<char*>(text)};
    return SendMessage(LVM_SETITEMTEXT, Index(index), Ptr(&item)) != 0;
}

LPARAM CListCtrl::GetItemData(int index) const
{
    LVITEM item{.mask = LVIF_PARAM, .iItem = index};
    return GetItem(&item) ? item.lParam : 0;
}

bool CListCtrl::SetItemData(int index, LPARAM data)
{
    const LVITEM item{.mask = LVIF_PARAM, .iItem = index, .lParam = data};
    return SetItem(&item);
}

UINT CListCtrl::GetItemState(int index, UINT mask) const
{
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, Index(index), static_cast<LPARAM>(mask)));
}

bool CListCtrl::SetItemState(int index, UINT state, UINT mask)
{
    LVITEM item{.state = state, .stateMask = mask};
    return SendMessage(LVM_SETITEMSTATE, Index(index), Ptr(&item)) != 0;
}

int CListCtrl::GetNextItem(int index, int flags) const
{
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, Index(index), MAKELPARAM(static_cast<unsigned>(flags), 0)));
}

UINT CListCtrl::GetSelectedCount() const
{
    return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT));
}

bool CListCtrl::GetItemRect(int index, RECT* rect, UINT code) const
{
    if (!rect)
        return false;
    rect->left = static_cast<LONG>(code);
    return SendMessage(LVM_GETITEMRECT, Index(index), Ptr(rect)) != 0;
}

bool CListCtrl::GetSubItemRect(int index, int subItem, int code, RECT& rect) const
{
    rect.top = subItem;
    rect.left = code;
    return SendMessage(LVM_GETSUBITEMRECT, Index(index), Ptr(&rect)) != 0;
}

int CListCtrl::HitTest(POINT point, UINT* flags) const
{
    LVHITTESTINFO info{.pt = point};
    const int item = HitTest(&info);
    if (flags)
        *flags = info.flags;
    return item;
}

int CListCtrl::HitTest(LVHITTESTINFO* info) const
{
    return static_cast<int>(SendMessage(LVM_HITTEST, 0, Ptr(info)));
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) const
{
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, Ptr(info)));
}

bool CListCtrl::EnsureVisible(int index, bool partialOk)
{
    return SendMessage(LVM_ENSUREVISIBLE, Index(index), partialOk ? 1 : 0) != 0;
}

bool CListCtrl::Scroll(SIZE size)
{
    return SendMessage(LVM_SCROLL, Index(size.cx), size.cy) != 0;
}

int CListCtrl::GetTopIndex() const
{
    return static_cast<int>(SendMessage(LVM_GETTOPINDEX));
}

int CListCtrl::GetCountPerPage() const
{
    return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE));
}

bool CListCtrl::RedrawItems(int first, int last)
{
    return SendMessage(LVM_REDRAWITEMS, Index(first), last) != 0;
}

bool CListCtrl::Update(int index)
{
    return SendMessage(LVM_UPDATE, Index(index)) != 0;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int kind)
{
    SendMessage(LVM_SETIMAGELIST, Index(kind), list ? static_cast<LPARAM>(list->m_hImageList.value) : 0);
    CImageList*& held = imageLists_[kind];
    return std::exchange(held, list);
}

HIMAGELIST CListCtrl::GetImageList(int kind) const
{
    return HIMAGELIST{static_cast<std::uint32_t>(SendMessage(LVM_GETIMAGELIST, Index(kind)))};
}

COLORREF CListCtrl::GetBkColor() const
{
    return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR));
}

bool CListCtrl::SetBkColor(COLORREF color)
{
    return SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(color)) != 0;
}

bool CListCtrl::SetTextColor(COLORREF color)
{
    return SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(color)) != 0;
}

bool CListCtrl::SetTextBkColor(COLORREF color)
{
    return SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(color)) != 0;
}

DWORD CListCtrl::GetExtendedStyle() const
{
    return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
}

DWORD CListCtrl::SetExtendedStyle(DWORD style)
{
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}

HWND CListCtrl::EditLabel(int index)
{
    return HandleFromParam(static_cast<std::uintptr_t>(SendMessage(LVM_EDITLABEL, Index(index))));
}

HWND CListCtrl::GetEditControl() const
{
    return HandleFromParam(static_cast<std::uintptr_t>(SendMessage(LVM_GETEDITCONTROL)));
}

}  // namespace qbwin
