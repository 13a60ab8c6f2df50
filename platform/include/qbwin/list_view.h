// The list view, its column header and image lists, headless, with the platform's messages,
// structures and notification codes (the narrow-text forms).
//
// Geometry. Nothing is drawn, but every rectangle is real: in report view the header is
// kListHeaderHeight pixels high at the top (none with LVS_NOCOLUMNHEADER) and the rows follow
// it, each kListRowHeight pixels high, or the small or state images' height plus 2 when that is
// more, or what the parent answers to WM_MEASUREITEM when the list is made owner-drawn
// (LVS_OWNERDRAWFIXED). A row starts at column 0's left edge with the state image (when a
// state image list is set), then the small image (when a small image list is set), then the
// label; the columns follow each other with the widths of the header's items. The top index
// says which row is at the top; the view scrolls vertically by whole rows and horizontally by
// pixels up to the columns' total width.
//
// A person's input: a click selects and focuses the row under it (LVN_ITEMCHANGING, then
// LVN_ITEMCHANGED for each row whose state changes) and tells NM_CLICK on button up with the
// row, column and point (NMITEMACTIVATE); a double click tells NM_DBLCLK. Up, Down, Home, End,
// Page Up and Page Down move the selection. A text or image given as a callback
// (LPSTR_TEXTCALLBACK, I_IMAGECALLBACK) is asked from the parent with LVN_GETDISPINFO each
// time it is read, also by LVM_GETITEM and LVM_GETITEMTEXT, and by each paint for the rows in
// view (a paint asks for what it would draw). LVM_EDITLABEL opens an edit over
// the label after LVN_BEGINLABELEDIT (a TRUE answer refuses); Return or the edit losing the
// focus accepts, Escape cancels; LVN_ENDLABELEDIT carries the new text, or none when
// cancelled, and a TRUE answer keeps the new text as the item's label. Owner data
// (LVS_OWNERDATA) is not provided. UI thread only.
#pragma once

#include <cstdint>

#include "qbwin/controls.h"
#include "qbwin/gdi.h"
#include "qbwin/resources.h"
#include "qbwin/window.h"

namespace qbwin {

inline constexpr const char* WC_LISTVIEW = "SysListView32";
inline constexpr const char* WC_HEADER = "SysHeader32";

inline constexpr int kListHeaderHeight = 20;
inline constexpr int kListRowHeight = 17;

// Image lists: a count of images of one size; nothing is drawn, so an image is its place in
// the list. A handle is a checked table index.
struct HIMAGELIST {
    std::uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(HIMAGELIST, HIMAGELIST) = default;
};
inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR = 0x0000;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
bool ImageList_Destroy(HIMAGELIST list);
// Adds the images of a strip as wide as a whole number of images; the index of the first,
// or -1 (a bitmap that is not a strip of the list's size, ERROR_INVALID_PARAMETER).
int ImageList_Add(HIMAGELIST list, HBITMAP images, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP images, COLORREF mask);
int ImageList_GetImageCount(HIMAGELIST list);
bool ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
bool ImageList_Remove(HIMAGELIST list, int index);  // -1 removes all
// The bitmap resource cut into images `cx` wide, as tall as the bitmap.
HIMAGELIST ImageList_LoadBitmap(HINSTANCE module, ResourceName bitmap, int cx, int grow, COLORREF mask);

// Header control.
inline constexpr UINT HDM_FIRST = 0x1200;
inline constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
inline constexpr UINT HDM_INSERTITEM = HDM_FIRST + 1;  // wParam: index; lParam: const HDITEM*
inline constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
inline constexpr UINT HDM_GETITEM = HDM_FIRST + 3;
inline constexpr UINT HDM_SETITEM = HDM_FIRST + 4;
inline constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;  // wParam: index; lParam: RECT*
inline constexpr UINT HDI_WIDTH = 0x0001;
inline constexpr UINT HDI_HEIGHT = HDI_WIDTH;
inline constexpr UINT HDI_TEXT = 0x0002;
inline constexpr UINT HDI_FORMAT = 0x0004;
inline constexpr UINT HDI_LPARAM = 0x0008;
inline constexpr int HDF_LEFT = 0x0000;
inline constexpr int HDF_RIGHT = 0x0001;
inline constexpr int HDF_CENTER = 0x0002;
inline constexpr int HDF_JUSTIFYMASK = 0x0003;
inline constexpr int HDF_STRING = 0x4000;

struct HDITEM {
    UINT mask = 0;
    int cxy = 0;
    char* pszText = nullptr;  // HDM_GETITEM copies at most cchTextMax - 1 characters
    int cchTextMax = 0;
    int fmt = 0;
    LPARAM lParam = 0;
};

// List view styles.
inline constexpr DWORD LVS_ICON = 0x0000;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SMALLICON = 0x0002;
inline constexpr DWORD LVS_LIST = 0x0003;
inline constexpr DWORD LVS_TYPEMASK = 0x0003;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_SORTASCENDING = 0x0010;
inline constexpr DWORD LVS_SORTDESCENDING = 0x0020;
inline constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;
inline constexpr DWORD LVS_NOLABELWRAP = 0x0080;
inline constexpr DWORD LVS_AUTOARRANGE = 0x0100;
inline constexpr DWORD LVS_EDITLABELS = 0x0200;
inline constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
inline constexpr DWORD LVS_ALIGNLEFT = 0x0800;
inline constexpr DWORD LVS_OWNERDATA = 0x1000;
inline constexpr DWORD LVS_NOSCROLL = 0x2000;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

// List view messages.
inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
inline constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
inline constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
inline constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;  // wParam: LVSIL_*; lParam: HIMAGELIST value
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
inline constexpr UINT LVM_GETITEM = LVM_FIRST + 5;
inline constexpr UINT LVM_SETITEM = LVM_FIRST + 6;
inline constexpr UINT LVM_INSERTITEM = LVM_FIRST + 7;
inline constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
inline constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
inline constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;  // wParam: item; lParam: RECT* with left = LVIR_*
inline constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
inline constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;  // wParam: item; lParam: partly visible is enough
inline constexpr UINT LVM_SCROLL = LVM_FIRST + 20;         // wParam: dx; lParam: dy (pixels)
inline constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;
inline constexpr UINT LVM_EDITLABEL = LVM_FIRST + 23;
inline constexpr UINT LVM_GETEDITCONTROL = LVM_FIRST + 24;
inline constexpr UINT LVM_GETCOLUMN = LVM_FIRST + 25;
inline constexpr UINT LVM_SETCOLUMN = LVM_FIRST + 26;
inline constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 27;
inline constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
inline constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
inline constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
inline constexpr UINT LVM_GETTEXTCOLOR = LVM_FIRST + 35;
inline constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
inline constexpr UINT LVM_GETTEXTBKCOLOR = LVM_FIRST + 37;
inline constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
inline constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
inline constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
inline constexpr UINT LVM_GETORIGIN = LVM_FIRST + 41;
inline constexpr UINT LVM_UPDATE = LVM_FIRST + 42;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;  // wParam: item (-1: every item); lParam: LVITEM*
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;  // wParam: item; lParam: the state mask
inline constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 45;
inline constexpr UINT LVM_SETITEMTEXT = LVM_FIRST + 46;
inline constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;  // wParam: mask (0: all); lParam: style
inline constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
inline constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;  // lParam: RECT* with top = sub-item, left = LVIR_*
inline constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;

inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr int LVSIL_STATE = 2;

inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;
inline constexpr UINT LVIF_INDENT = 0x0010;
inline constexpr UINT LVIF_DI_SETITEM = 0x1000;

inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr UINT LVIS_CUT = 0x0004;
inline constexpr UINT LVIS_DROPHILITED = 0x0008;
inline constexpr UINT LVIS_OVERLAYMASK = 0x0F00;
inline constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT index) { return index << 12; }
constexpr UINT STATEIMAGEINDEX(UINT state) { return (state & LVIS_STATEIMAGEMASK) >> 12; }

// A text or image the parent gives on request (LVN_GETDISPINFO).
inline char* const LPSTR_TEXTCALLBACK = reinterpret_cast<char*>(static_cast<std::intptr_t>(-1));
inline constexpr int I_IMAGECALLBACK = -1;

inline constexpr UINT LVNI_ALL = 0x0000;
inline constexpr UINT LVNI_FOCUSED = 0x0001;
inline constexpr UINT LVNI_SELECTED = 0x0002;

inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;
inline constexpr int LVIR_SELECTBOUNDS = 3;

inline constexpr UINT LVHT_NOWHERE = 0x0001;
inline constexpr UINT LVHT_ONITEMICON = 0x0002;
inline constexpr UINT LVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
inline constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
inline constexpr UINT LVHT_BELOW = 0x0010;
inline constexpr UINT LVHT_TORIGHT = 0x0020;
inline constexpr UINT LVHT_TOLEFT = 0x0040;

inline constexpr UINT LVCF_FMT = 0x0001;
inline constexpr UINT LVCF_WIDTH = 0x0002;
inline constexpr UINT LVCF_TEXT = 0x0004;
inline constexpr UINT LVCF_SUBITEM = 0x0008;
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;
inline constexpr int LVCFMT_JUSTIFYMASK = 0x0003;

struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    char* pszText = nullptr;  // LPSTR_TEXTCALLBACK: asked from the parent
    int cchTextMax = 0;
    int iImage = 0;  // I_IMAGECALLBACK: asked from the parent
    LPARAM lParam = 0;
    int iIndent = 0;
};

struct LVCOLUMN {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};

struct LVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};

// Notifications.
constexpr UINT ListViewCode(int offset) { return NotifyCode(-100 - offset); }
inline constexpr UINT LVN_ITEMCHANGING = ListViewCode(0);
inline constexpr UINT LVN_ITEMCHANGED = ListViewCode(1);
inline constexpr UINT LVN_INSERTITEM = ListViewCode(2);
inline constexpr UINT LVN_DELETEITEM = ListViewCode(3);
inline constexpr UINT LVN_DELETEALLITEMS = ListViewCode(4);
inline constexpr UINT LVN_BEGINLABELEDIT = ListViewCode(5);
inline constexpr UINT LVN_ENDLABELEDIT = ListViewCode(6);
inline constexpr UINT LVN_COLUMNCLICK = ListViewCode(8);
inline constexpr UINT LVN_GETDISPINFO = ListViewCode(50);
inline constexpr UINT LVN_SETDISPINFO = ListViewCode(51);
inline constexpr UINT LVN_KEYDOWN = ListViewCode(55);

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};

struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};

struct NMLVKEYDOWN {
    NMHDR hdr;
    WPARAM wVKey = 0;
    UINT flags = 0;
};

}  // namespace qbwin
