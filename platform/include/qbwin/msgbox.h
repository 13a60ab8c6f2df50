// The message box, headless. A box is a modal dialog (qbwin/dialog.h) owned by its owner's
// top-level window, which is disabled while it is open; timers and posted steps keep running
// under it. It holds its text (a static, kMessageBoxTextId) and its buttons (their ids are
// the answers, the default one focused), so the automation interface sees it among the open
// dialogs (by its caption) and can click its buttons. Nothing is shown: the handler of the
// active MessageBoxHook learns of each box as it opens and answers it, then or later, by
// pressing one of its buttons (PressMessageBoxButton posts the command message a click
// would). Enter presses the default button; Escape or WM_CLOSE gives IDCANCEL when the box
// has a Cancel button, IDOK for an OK-only box, and nothing else.
//
// A box nobody can answer fails loudly instead of hanging: with neither a MessageBoxHook nor
// a DialogHook (qbwin/ui_automation.h) it returns 0 at once (ERROR_NOT_SUPPORTED); when its loop ends without an answer (no message can come
// under virtual time, WM_QUIT, its window destroyed) it returns 0 (ERROR_TIMEOUT, or
// ERROR_INVALID_WINDOW_HANDLE when destroyed). Both are reported on standard error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qbwin/dialog.h"
#include "qbwin/window.h"

namespace qbwin {

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;

inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;

inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFBUTTON4 = 0x00000300;
inline constexpr UINT MB_DEFMASK = 0x00000F00;

inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;

// The control id of a box's text.
inline constexpr int kMessageBoxTextId = 0xFFFF;

// What a person would see of an open box.
struct MessageBoxInfo {
    HWND window{};
    HWND owner{};
    std::string text;
    std::string caption;  // "Error" when none was given, as the platform does
    UINT type = 0;
    std::vector<int> buttons;  // in the order shown
    int defaultButton = 0;
};

// The button pressed, or 0 on failure (see above). A null text is empty, a null caption
// "Error". A stale owner gives ERROR_INVALID_WINDOW_HANDLE, an unknown button set
// ERROR_INVALID_MSGBOX_STYLE. A default button past the last one falls back to the first.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

using MessageBoxHandler = std::function<void(const MessageBoxInfo&)>;

// Installs the handler for its lifetime (the previous one comes back afterwards). The
// handler runs on the UI thread as each box opens, before its loop starts.
class MessageBoxHook {
public:
    explicit MessageBoxHook(MessageBoxHandler handler);
    ~MessageBoxHook();
    MessageBoxHook(const MessageBoxHook&) = delete;
    MessageBoxHook& operator=(const MessageBoxHook&) = delete;

private:
    MessageBoxHandler previous_;
};

// The boxes open now, the innermost last.
std::vector<MessageBoxInfo> OpenMessageBoxes();

// Posts the button's click to the box; false when `box` is no open message box
// (ERROR_INVALID_WINDOW_HANDLE) or has no such button (ERROR_INVALID_PARAMETER).
bool PressMessageBoxButton(HWND box, int button);

}  // namespace qbwin
