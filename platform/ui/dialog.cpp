// The dialog manager: dialogs from templates, their default procedure, the modal loop and
// the keyboard handling.
#include "qbwin/dialog.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "qbwin/controls.h"
#include "ui_internal.h"

namespace qbwin {

namespace {

struct DialogState {
    DLGPROC proc;
    int templateId = 0;
    int defaultId = 0;
    int baseX = 6;  // pixels per 4 horizontal dialog units
    int baseY = 13;  // pixels per 8 vertical ones
    bool announced = false;
};

// UI thread only, like the dialogs.
std::map<std::uint32_t, std::shared_ptr<DialogState>>& Dialogs()
{
    static std::map<std::uint32_t, std::shared_ptr<DialogState>> dialogs;
    return dialogs;
}

DialogState* StateOf(HWND dialog)
{
    const auto found = Dialogs().find(dialog.value);
    return found != Dialogs().end() && IsWindow(dialog) ? found->second.get() : nullptr;
}

int MulDiv(int value, int numerator, int denominator)
{
    return static_cast<int>((static_cast<long long>(value) * numerator) / denominator);
}

// Its own style only: the dialog itself is still hidden when WM_INITDIALOG picks the focus.
bool IsTabStop(HWND control)
{
    const DWORD style = detail::StyleOf(control);
    return (style & (WS_TABSTOP | WS_VISIBLE | WS_DISABLED)) == (WS_TABSTOP | WS_VISIBLE);
}

// The dialog's controls, those of child dialogs (DS_CONTROL, WS_EX_CONTROLPARENT) included.
void Controls(HWND window, std::vector<HWND>& out)
{
    for (HWND child : GetChildWindows(window)) {
        const bool container = GetClassName(child) == WC_DIALOG ||
                               (GetWindowLongPtr(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
        if (container)
            Controls(child, out);
        else
            out.push_back(child);
    }
}

HWND FirstTabStop(HWND dialog)
{
    std::vector<HWND> controls;
    Controls(dialog, controls);
    const auto found = std::find_if(controls.begin(), controls.end(), IsTabStop);
    return found != controls.end() ? *found : HWND{};
}

bool IsPushButton(HWND control)
{
    const DWORD type = detail::StyleOf(control) & BS_TYPEMASK;
    return GetClassName(control) == WC_BUTTON && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

void SetDefaultButton(HWND dialog, DialogState& state, int id)
{
    for (HWND control : GetChildWindows(dialog)) {
        if (!IsPushButton(control))
            continue;
        const bool isDefault = GetDlgCtrlID(control) == id;
        SendMessage(control, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 1);
    }
    state.defaultId = id;
}

LRESULT DefDlgProc(HWND dialog, DialogState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        PressDialogButton(dialog, IDCANCEL);
        return 0;
    case DM_GETDEFID:
        return state.defaultId ? static_cast<LRESULT>(MAKEWPARAM(static_cast<unsigned>(state.defaultId), DC_HASDEFID))
                               : 0;
    case DM_SETDEFID:
        SetDefaultButton(dialog, state, static_cast<int>(wParam));
        return 1;
    case WM_NEXTDLGCTL: {
        const HWND next = lParam ? HandleFromParam(wParam) : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        if (next)
            SetFocus(next);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProc(dialog, message, wParam, lParam);
    }
}

// Messages whose answer is the dialog procedure's own rather than DWLP_MSGRESULT.
bool AnswersDirectly(UINT message)
{
    return message == WM_INITDIALOG || message == WM_GETDLGCODE;
}

WindowProc DialogWindowProc(std::shared_ptr<DialogState> state)
{
    return [state](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_CREATE)
            return 0;  // the dialog procedure's first message is WM_INITDIALOG
        if (message == WM_NCDESTROY) {
            if (state->proc)
                state->proc(dialog, message, wParam, lParam);
            Dialogs().erase(dialog.value);
            return 0;
        }
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
        const INT_PTR handled = state->proc ? state->proc(dialog, message, wParam, lParam) : 0;
        // A top-level dialog is open for a person once it is first shown.
        if (message == WM_SHOWWINDOW && wParam && !(detail::StyleOf(dialog) & WS_CHILD) && !state->announced) {
            state->announced = true;
            detail::AnnounceDialog(dialog);
        }
        if (AnswersDirectly(message))
            return handled;
        if (handled)
            return GetWindowLongPtr(dialog, DWLP_MSGRESULT);
        return DefDlgProc(dialog, *state, message, wParam, lParam);
    };
}

bool MakeControls(HWND dialog, const DialogTemplate& dialogTemplate, DialogState& state)
{
    for (const DialogItem& item : dialogTemplate.items) {
        const RECT rect = DialogUnitsToPixels(dialogTemplate, item.x, item.y, item.cx, item.cy);
        const HWND control =
            CreateWindowEx(item.exStyle, item.className, item.text, item.style, rect, dialog, item.id);
        if (!control)
            return false;
        if (item.className == WC_BUTTON && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && !state.defaultId)
            state.defaultId = item.id;
    }
    return true;
}

// A key the focused control does not ask for: true when the dialog took it.
bool DialogKey(HWND dialog, MSG& msg)
{
    const LRESULT code = SendMessage(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    if (code & DLGC_WANTALLKEYS)
        return false;
    switch (msg.wParam) {
    case VK_TAB:
        if (code & DLGC_WANTTAB)
            return false;
        if (const HWND next = GetNextDlgTabItem(dialog, GetFocus(), false)) {
            SetFocus(next);
            // Tabbing into an edit selects its text, so typing replaces it.
            if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                SendMessage(next, EM_SETSEL, 0, -1);
        }
        return true;
    case VK_RETURN: {
        // A focused push button is pressed itself; otherwise the default one.
        const HWND focus = GetFocus();
        if (focus && IsPushButton(focus) && IsChild(dialog, focus)) {
            PressDialogButton(dialog, GetDlgCtrlID(focus));
            return true;
        }
        const LRESULT defId = SendMessage(dialog, DM_GETDEFID, 0, 0);
        PressDialogButton(dialog, HIWORD(static_cast<std::uintptr_t>(defId)) == DC_HASDEFID
                                      ? static_cast<int>(LOWORD(static_cast<std::uintptr_t>(defId)))
                                      : IDOK);
        return true;
    }
    case VK_ESCAPE:
        PressDialogButton(dialog, IDCANCEL);
        return true;
    default:
        return false;
    }
}

bool IsDialogCharacter(WPARAM c)
{
    return c == '\r' || c == '\x1b' || c == '\t';
}

}  // namespace

RECT DialogUnitsToPixels(const DialogTemplate& dialog, int x, int y, int cx, int cy)
{
    const int baseX = (6 * dialog.pointSize + 4) / 8;
    const int baseY = (13 * dialog.pointSize + 4) / 8;
    const int left = MulDiv(x, baseX, 4), top = MulDiv(y, baseY, 8);
    return RECT{left, top, left + MulDiv(cx, baseX, 4), top + MulDiv(cy, baseY, 8)};
}

bool MapDialogRect(HWND dialog, RECT* rect)
{
    const DialogState* state = StateOf(dialog);
    if (!state || !rect) {
        SetLastError(rect ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return false;
    }
    *rect = RECT{MulDiv(rect->left, state->baseX, 4), MulDiv(rect->top, state->baseY, 8),
                 MulDiv(rect->right, state->baseX, 4), MulDiv(rect->bottom, state->baseY, 8)};
    return true;
}

bool LoadDialogTemplate(HINSTANCE module, ResourceName name, DialogTemplate& out)
{
    const HRSRC found = FindResource(module, name, RT_DIALOG);
    const HGLOBAL loaded = found ? LoadResource(module, found) : HGLOBAL{};
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return false;
    std::string error;
    if (!ParseDialogTemplate(std::string_view(static_cast<const char*>(bytes), SizeofResource(module, found)), out,
                             error)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);  // qbrc refuses such a template; a forged one lands here
        return false;
    }
    return true;
}

HWND CreateDialogIndirectParam(const DialogTemplate& dialogTemplate, HWND parent, DLGPROC proc, LPARAM param,
                               int templateId)
{
    RegisterControls();
    auto state = std::make_shared<DialogState>();
    state->proc = std::move(proc);
    state->templateId = templateId;
    state->baseX = (6 * dialogTemplate.pointSize + 4) / 8;
    state->baseY = (13 * dialogTemplate.pointSize + 4) / 8;
    WindowOptions options;
    const bool child = (dialogTemplate.style & WS_CHILD) != 0;
    (child ? options.parent : options.owner) = parent;
    options.text = dialogTemplate.caption;
    options.className = WC_DIALOG;
    options.style = dialogTemplate.style & ~WS_VISIBLE;
    options.exStyle = dialogTemplate.exStyle;
    options.rect = DialogUnitsToPixels(dialogTemplate, dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx,
                                       dialogTemplate.cy);
    const HWND dialog = CreateWindow(DialogWindowProc(state), options);
    if (!dialog)
        return {};
    Dialogs()[dialog.value] = state;
    if (!MakeControls(dialog, dialogTemplate, *state)) {
        const LONG error = GetLastError();
        DestroyWindow(dialog);
        SetLastError(error);
        return {};
    }
    const HWND first = FirstTabStop(dialog);
    if (SendMessage(dialog, WM_INITDIALOG, HandleToLParam(first), param) && IsWindow(first))
        SetFocus(first);
    if (!IsWindow(dialog))
        return {};
    if (dialogTemplate.style & WS_VISIBLE)
        ShowWindow(dialog, SW_SHOW);
    return IsWindow(dialog) ? dialog : HWND{};
}

HWND CreateDialogParam(HINSTANCE module, ResourceName name, HWND parent, DLGPROC proc, LPARAM param)
{
    DialogTemplate dialogTemplate;
    if (!LoadDialogTemplate(module, name, dialogTemplate))
        return {};
    return CreateDialogIndirectParam(dialogTemplate, parent, std::move(proc), param, name.Id());
}

INT_PTR DialogBoxIndirectParam(const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM param,
                               int templateId)
{
    return DialogBoxIndirectParam(dialogTemplate, owner, std::move(proc), param, templateId, MessageFilter());
}

INT_PTR DialogBoxIndirectParam(const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM param,
                               int templateId, const MessageFilter& preTranslate)
{
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    owner = GetTopLevelWindow(owner);
    DialogTemplate modal = dialogTemplate;
    modal.style = (modal.style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
    // The owner is disabled from before the dialog's creation until before its destruction.
    const bool disabledOwner = owner && IsWindowEnabled(owner);
    if (disabledOwner)
        EnableWindow(owner, false);
    const HWND dialog = CreateDialogIndirectParam(modal, owner, std::move(proc), param, templateId);
    if (!dialog) {
        if (disabledOwner && IsWindow(owner))
            EnableWindow(owner, true);
        return -1;
    }
    ShowWindow(dialog, SW_SHOW);
    const ModalResult result = RunModalLoop(dialog, [dialog, &preTranslate](MSG& msg) {
        return (preTranslate && preTranslate(msg)) || IsDialogMessage(dialog, msg);
    });
    if (disabledOwner && IsWindow(owner))
        EnableWindow(owner, true);
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    if (result.exit == LoopExit::Ended)
        return result.result;
    SetLastError(result.exit == LoopExit::Destroyed ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TIMEOUT);
    return -1;
}

INT_PTR DialogBoxParam(HINSTANCE module, ResourceName name, HWND owner, DLGPROC proc, LPARAM param)
{
    DialogTemplate dialogTemplate;
    if (!LoadDialogTemplate(module, name, dialogTemplate))
        return -1;
    return DialogBoxIndirectParam(dialogTemplate, owner, std::move(proc), param, name.Id());
}

bool EndDialog(HWND dialog, INT_PTR result)
{
    if (!StateOf(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    EndModalLoop(dialog, result);
    ShowWindow(dialog, SW_HIDE);
    return true;
}

bool IsDialogMessage(HWND dialog, MSG& msg)
{
    if (!msg.hwnd || (msg.hwnd != dialog && !IsChild(dialog, msg.hwnd)))
        return false;
    if (msg.message == WM_KEYDOWN && DialogKey(dialog, msg))
        return true;
    if (msg.message == WM_CHAR && IsDialogCharacter(msg.wParam)) {
        const LRESULT code = SendMessage(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS)))
            return true;  // its key-down was the dialog's
    }
    DispatchMessage(msg);
    return true;
}

void PressDialogButton(HWND dialog, int id)
{
    const HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED), HandleToLParam(button));
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous)
{
    std::vector<HWND> controls;
    Controls(dialog, controls);
    // A window inside a control (an editor over a list's cell) tabs on from that control.
    while (control && control != dialog && std::find(controls.begin(), controls.end(), control) == controls.end())
        control = GetParent(control);
    std::erase_if(controls, [control](HWND c) { return c != control && !IsTabStop(c); });
    if (controls.empty())
        return {};
    if (previous)
        std::reverse(controls.begin(), controls.end());
    const auto at = std::find(controls.begin(), controls.end(), control);
    if (at == controls.end())
        return controls.front();
    return std::next(at) == controls.end() ? controls.front() : *std::next(at);
}

int GetDlgCtrlID(HWND control)
{
    return static_cast<int>(GetWindowLongPtr(control, GWLP_ID));
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND control = GetDlgItem(dialog, id);
    return control ? SendMessage(control, message, wParam, lParam) : 0;
}

bool SetDlgItemText(HWND dialog, int id, std::string_view text)
{
    const HWND control = GetDlgItem(dialog, id);
    return control && SetWindowText(control, text);
}

std::string GetDlgItemText(HWND dialog, int id)
{
    const HWND control = GetDlgItem(dialog, id);
    return control ? GetWindowText(control) : std::string();
}

bool CheckDlgButton(HWND dialog, int id, UINT check)
{
    const HWND control = GetDlgItem(dialog, id);
    return control && (SendMessage(control, BM_SETCHECK, check, 0), true);
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

int GetDialogTemplateId(HWND dialog)
{
    const DialogState* state = StateOf(dialog);
    return state ? state->templateId : 0;
}

namespace {

std::vector<UINT>& Beeps()
{
    static std::vector<UINT> beeps;
    return beeps;
}

HCURSOR& CurrentCursor()
{
    static HCURSOR cursor{static_cast<std::uintptr_t>(IDC_ARROW)};
    return cursor;
}

}  // namespace

bool MessageBeep(UINT type)
{
    Beeps().push_back(type);
    return true;
}

std::vector<UINT> RecordedBeeps()
{
    return Beeps();
}

void ClearRecordedBeeps()
{
    Beeps().clear();
}

HCURSOR LoadCursor(HINSTANCE module, int id)
{
    if (module || (id != IDC_ARROW && id != IDC_WAIT)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return {};
    }
    return HCURSOR{static_cast<std::uintptr_t>(id)};
}

HCURSOR SetCursor(HCURSOR cursor)
{
    return std::exchange(CurrentCursor(), cursor);
}

HCURSOR GetCursor()
{
    return CurrentCursor();
}

}  // namespace qbwin
