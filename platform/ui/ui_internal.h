// What the dialog layer's files share: the procedures of the platform's controls, the
// announcement of opened dialogs to the automation hooks, and notification helpers.
#pragma once

#include <string>

#include "qbwin/controls.h"
#include "qbwin/window.h"

namespace qbwin::detail {

WindowProc MakeButton();
WindowProc MakeStatic();
WindowProc MakeEdit();
WindowProc MakeListBox();
WindowProc MakeComboBox();
WindowProc MakeProgressBar();
WindowProc MakeStatusBar();
WindowProc MakeListView();
WindowProc MakeHeader();
WindowProc MakeDatePicker();

// Tells the active dialog hooks that a top-level dialog is open (shown, initialised).
void AnnounceDialog(HWND dialog);
// Whether a dialog hook is installed (someone can answer a dialog).
bool AnyDialogHook();

// WM_COMMAND to the control's parent, as a control tells of what happened to it.
inline void NotifyParent(HWND control, UINT code)
{
    const HWND parent = GetParent(control);
    const auto id = static_cast<unsigned>(GetWindowLongPtr(control, GWLP_ID));
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, code), HandleToLParam(control));
}

inline DWORD StyleOf(HWND window)
{
    return static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE));
}

// Copies a text into a caller's buffer as the platform's "get text" messages do: the
// length without the terminator, the buffer assumed big enough (the caller asked the length).
inline LRESULT CopyOut(const std::string& text, LPARAM buffer)
{
    if (char* out = reinterpret_cast<char*>(buffer)) {
        text.copy(out, text.size());
        out[text.size()] = '\0';
    }
    return static_cast<LRESULT>(text.size());
}

}  // namespace qbwin::detail
