// Property sheets in wizard mode, headless.
//
// A sheet is a modal dialog with Back, Next, Finish and Cancel buttons below a page area.
// Each page is a child dialog made from its template the first time it is shown (lazily)
// and hidden, not destroyed, when another page is shown. The sheet tells its pages what
// happens with WM_NOTIFY (a PSHNOTIFY whose hwndFrom is the sheet); a page answers through
// its message result:
//
//   Next:   PSN_WIZNEXT (-1 stays, 0 goes to the next page, a template id to that page),
//           then PSN_KILLACTIVE (nonzero stays), then PSN_SETACTIVE to the new page.
//   Back:   PSN_WIZBACK, PSN_KILLACTIVE, PSN_SETACTIVE, the same way backwards.
//   Finish: PSN_WIZFINISH (nonzero stays); the sheet then ends.
//   Cancel: PSN_QUERYCANCEL (nonzero stays), then PSN_RESET to every page made; the sheet ends.
//   A page that answers PSN_SETACTIVE with -1 is passed over in the direction of travel;
//   a template id goes to that page instead.
//
// The buttons follow PSM_SETWIZBUTTONS (lParam: PSWIZB_* flags), which pages post when
// their state changes: Back and Next enabled by their flags; with PSWIZB_FINISH or
// PSWIZB_DISABLEDFINISH the Finish button stands in Next's place, enabled only with
// PSWIZB_FINISH. The sheet starts with Back and Next, and with the focus on the first page's
// first control. The shown Next or Finish button is the default one. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qbwin/controls.h"
#include "qbwin/dialog.h"

namespace qbwin {

inline constexpr int ID_APPLY_NOW = 0x3021;
inline constexpr int ID_WIZBACK = 0x3023;
inline constexpr int ID_WIZNEXT = 0x3024;
inline constexpr int ID_WIZFINISH = 0x3025;

inline constexpr DWORD PSH_WIZARD = 0x00000020;

inline constexpr UINT PSN_FIRST = NotifyCode(-200);
inline constexpr UINT PSN_SETACTIVE = NotifyCode(-200);
inline constexpr UINT PSN_KILLACTIVE = NotifyCode(-201);
inline constexpr UINT PSN_APPLY = NotifyCode(-202);
inline constexpr UINT PSN_RESET = NotifyCode(-203);
inline constexpr UINT PSN_HELP = NotifyCode(-205);
inline constexpr UINT PSN_WIZBACK = NotifyCode(-206);
inline constexpr UINT PSN_WIZNEXT = NotifyCode(-207);
inline constexpr UINT PSN_WIZFINISH = NotifyCode(-208);
inline constexpr UINT PSN_QUERYCANCEL = NotifyCode(-209);

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam = 0;
};

inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;  // wParam: page index; false when the page refuses
inline constexpr UINT PSM_CHANGED = WM_USER + 104;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;
inline constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;  // lParam: PSWIZB_* flags
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;    // wParam: PSBTN_*
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
inline constexpr UINT PSM_HWNDTOINDEX = WM_USER + 129;  // wParam: a page; -1 for none
inline constexpr UINT PSM_INDEXTOHWND = WM_USER + 130;  // wParam: index; null when not made yet

inline constexpr LPARAM PSWIZB_BACK = 0x1;
inline constexpr LPARAM PSWIZB_NEXT = 0x2;
inline constexpr LPARAM PSWIZB_FINISH = 0x4;
inline constexpr LPARAM PSWIZB_DISABLEDFINISH = 0x8;

inline constexpr WPARAM PSBTN_BACK = 0;
inline constexpr WPARAM PSBTN_NEXT = 1;
inline constexpr WPARAM PSBTN_FINISH = 2;
inline constexpr WPARAM PSBTN_OK = 3;
inline constexpr WPARAM PSBTN_CANCEL = 5;

struct PropertyPageSpec {
    DialogTemplate dialog;
    int templateId = 0;  // what a page's answer names it by
    DLGPROC proc;
    LPARAM param = 0;  // WM_INITDIALOG's lParam
};

struct PropertySheetSpec {
    std::string caption;
    DWORD flags = PSH_WIZARD;
    HWND owner{};
    int startPage = 0;
    std::vector<PropertyPageSpec> pages;
    // Runs once the sheet's window is made, before its first page is.
    std::function<void(HWND)> created;
    // Runs once the sheet is made and its first page active, before the sheet is shown.
    std::function<void(HWND)> initialized;
    // Sees each message of the sheet's loop before its keyboard handling (qbwin/dialog.h).
    MessageFilter preTranslate;
};

// Runs the sheet modally: 1 after Finish, 0 after Cancel, -1 when it cannot be made (no
// pages, a page that cannot be made, a stale owner) or its loop ends otherwise. Only wizard
// sheets are provided (ERROR_NOT_SUPPORTED otherwise).
INT_PTR PropertySheet(const PropertySheetSpec& sheet);

}  // namespace qbwin
