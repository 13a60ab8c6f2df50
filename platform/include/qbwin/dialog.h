// Dialogs, headless: built from templates (a library's DIALOG resources or a template made in
// code), with the platform's messages and keyboard handling.
//
// A dialog is a window of the dialog class whose procedure calls the dialog procedure
// (DLGPROC) first and does the default handling when it answers FALSE. Creation makes the
// dialog (hidden), its controls in template order (the tab order), then sends
// WM_INITDIALOG; a TRUE answer puts the focus on the first enabled, visible tab stop. The
// dialog is then shown, and a modal one runs its own loop with its owner disabled until
// EndDialog; the owner is enabled again before the dialog is destroyed. Modal dialogs nest
// from any handler, as the loops of qbwin/window.h do.
//
// Keyboard (IsDialogMessage, which the modal loop calls): Return presses the default push
// button (DM_GETDEFID, else IDOK), Escape presses IDCANCEL, Tab moves the focus between tab
// stops; a control that asks for them (WM_GETDLGCODE) gets the keys itself. WM_CLOSE sends
// the command of IDCANCEL. "Pressing" a button id sends WM_COMMAND(id, BN_CLICKED, button).
//
// Dialog units: a horizontal unit is a quarter of the font's average character width, a
// vertical one an eighth of its height; the dialog font measures 6 x 13 pixels at 8 points
// (scaled with the point size).
//
// Every dialog that opens is announced to the active DialogHooks (qbwin/ui_automation.h).
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qbwin/resources.h"
#include "qbwin/window.h"

namespace qbwin {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
inline constexpr int IDC_STATIC = -1;

inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr LRESULT DC_HASDEFID = 0x534B;
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;

// What a control answers to WM_GETDLGCODE.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// GetWindowLongPtr / SetWindowLongPtr of a dialog: the result of the message being handled.
inline constexpr int DWLP_MSGRESULT = 0;

// One control of a template; the rectangle is in dialog units.
struct DialogItem {
    int id = IDC_STATIC;
    std::string className;
    std::string text;  // "#123" names a resource (an icon or a bitmap of a static)
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

// Initialisation data: a string message the framework's dialog sends to one of its controls
// before its data exchange (the items of a list or combo box, LB_ADDSTRING or CB_ADDSTRING).
struct DialogInitItem {
    int id = 0;
    UINT message = 0;
    std::string text;
};

struct DialogTemplate {
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string font = "MS Shell Dlg";
    int pointSize = 8;
    std::vector<DialogItem> items;  // in tab order
    std::vector<DialogInitItem> init;  // in the order they are sent
};

// Reads a template from its source text (see platform/res/compiler/qbrc.cpp); on failure
// false with the line and what is wrong in `error`.
bool ParseDialogTemplate(std::string_view source, DialogTemplate& out, std::string& error);
// The DIALOG resource of a module (ERROR_RESOURCE_* as FindResource gives them).
bool LoadDialogTemplate(HINSTANCE module, ResourceName name, DialogTemplate& out);

// Answers TRUE when it handled the message; the result then is DWLP_MSGRESULT, except for
// WM_INITDIALOG (its own answer decides the focus) and the messages that answer directly.
using DLGPROC = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;

// Modeless (a child when the template has WS_CHILD). Null when a control cannot be made or
// the template cannot be found.
HWND CreateDialogParam(HINSTANCE module, ResourceName name, HWND parent, DLGPROC proc, LPARAM param = 0);
HWND CreateDialogIndirectParam(const DialogTemplate& dialog, HWND parent, DLGPROC proc, LPARAM param = 0,
                               int templateId = 0);
// Modal: EndDialog's result, or -1 when the dialog cannot be made or its loop ends without
// EndDialog (destroyed, WM_QUIT, nothing left to wait for on virtual time).
INT_PTR DialogBoxParam(HINSTANCE module, ResourceName name, HWND owner, DLGPROC proc, LPARAM param = 0);
INT_PTR DialogBoxIndirectParam(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param = 0,
                               int templateId = 0);
// The same with a filter that sees each message of the dialog's loop before its keyboard
// handling and takes it when it answers true (the framework's pre-translation).
INT_PTR DialogBoxIndirectParam(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param, int templateId,
                               const MessageFilter& preTranslate);
// Ends the dialog's modal loop with the result; the dialog is hidden at once.
bool EndDialog(HWND dialog, INT_PTR result);

// The dialog's keyboard handling for a message of one of its windows; true when the
// message was for the dialog (it has then been handled or dispatched).
bool IsDialogMessage(HWND dialog, MSG& msg);
// Presses a button of the dialog by id: WM_COMMAND(id, BN_CLICKED) when the button is
// missing (as for IDOK and IDCANCEL) or enabled.
void PressDialogButton(HWND dialog, int id);
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous);
int GetDlgCtrlID(HWND control);

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
bool SetDlgItemText(HWND dialog, int id, std::string_view text);
std::string GetDlgItemText(HWND dialog, int id);
bool CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// Dialog units to pixels for the dialog's font.
bool MapDialogRect(HWND dialog, RECT* rect);
RECT DialogUnitsToPixels(const DialogTemplate& dialog, int x, int y, int cx, int cy);

// The template id a dialog was made from (0 for one made in code without one).
int GetDialogTemplateId(HWND dialog);

// Beeps are recorded, not sounded: a test reads them.
bool MessageBeep(UINT type);
std::vector<UINT> RecordedBeeps();
void ClearRecordedBeeps();

struct HCURSOR {
    std::uintptr_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(HCURSOR, HCURSOR) = default;
};
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_WAIT = 32514;
// The system cursors only (a null module); another gives a null cursor.
HCURSOR LoadCursor(HINSTANCE module, int id);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

}  // namespace qbwin
