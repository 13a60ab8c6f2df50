#include "qbwin/msgbox.h"

#include "qbwin/controls.h"
#include "ui_internal.h"

#include <algorithm>
#include <utility>
#include <cstdio>

namespace qbwin {

namespace {

struct Hooks {
    MessageBoxHandler handler;
    std::vector<const MessageBoxInfo*> open;  // innermost last
};

// UI thread only, like the boxes themselves.
Hooks& State()
{
    static Hooks hooks;
    return hooks;
}

std::vector<int> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return {IDOK};
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {};
    }
}

bool Has(const std::vector<int>& buttons, int button)
{
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

// Escape and the close box: only a box with Cancel, or with OK alone, can be dismissed.
int DismissAnswer(const std::vector<int>& buttons)
{
    if (Has(buttons, IDCANCEL))
        return IDCANCEL;
    return buttons == std::vector<int>{IDOK} ? IDOK : 0;
}

// The button labels, as the platform shows them.
const char* LabelOf(int button)
{
    switch (button) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "&Abort";
    case IDRETRY:
        return "&Retry";
    case IDIGNORE:
        return "&Ignore";
    case IDYES:
        return "&Yes";
    case IDNO:
        return "&No";
    case IDTRYAGAIN:
        return "&Try Again";
    default:
        return "&Continue";
    }
}

// The text above a row of buttons, the default one a default push button.
DialogTemplate BoxTemplate(const MessageBoxInfo& info)
{
    constexpr int kButtonWidth = 50, kButtonGap = 4, kMargin = 7;
    const int buttons = static_cast<int>(info.buttons.size());
    const int row = buttons * kButtonWidth + (buttons - 1) * kButtonGap;
    const int textWidth = std::min(300, static_cast<int>(info.text.size()) * 4);
    const int width = std::max(row, textWidth) + 2 * kMargin;
    DialogTemplate box;
    box.caption = info.caption;
    box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    box.cx = width;
    box.cy = 50;
    box.items.push_back(DialogItem{kMessageBoxTextId, WC_STATIC, info.text, WS_CHILD | WS_VISIBLE | SS_LEFT, 0,
                                   kMargin, kMargin, width - 2 * kMargin, 16});
    int x = (width - row) / 2;
    for (const int button : info.buttons) {
        const DWORD kind = button == info.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        box.items.push_back(DialogItem{button, WC_BUTTON, LabelOf(button), WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind,
                                       0, x, 29, kButtonWidth, 14});
        x += kButtonWidth + kButtonGap;
    }
    return box;
}

// The box's dialog procedure: learns its window, focuses the default button, tells the hook
// once the box is shown, and ends on a button of its own.
DLGPROC BoxProc(MessageBoxInfo& info, const MessageBoxHandler& handler)
{
    return [&info, handler, told = false](HWND box, UINT message, WPARAM wParam, LPARAM) mutable -> INT_PTR {
        switch (message) {
        case WM_INITDIALOG:
            info.window = box;
            SetFocus(GetDlgItem(box, info.defaultButton));
            return 0;
        case WM_SHOWWINDOW:
            if (wParam && !std::exchange(told, true) && handler)
                handler(info);
            return 0;
        case WM_COMMAND: {
            const int pressed = static_cast<int>(LOWORD(wParam));
            // Escape and the close box come as IDCANCEL.
            const int answer = Has(info.buttons, pressed) ? pressed
                               : pressed == IDCANCEL  ? DismissAnswer(info.buttons)
                                                      : 0;
            if (answer)
                EndDialog(box, answer);
            return 1;
        }
        default:
            return 0;
        }
    };
}

// Registers the box as open for as long as it is.
class OpenBox {
public:
    explicit OpenBox(const MessageBoxInfo& info) : info_(info) { State().open.push_back(&info_); }
    ~OpenBox() { std::erase(State().open, &info_); }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;

private:
    const MessageBoxInfo& info_;
};

int Fail(const MessageBoxInfo& info, LONG error, const char* why)
{
    std::fprintf(stderr, "qbwin: message box \"%s\" (%s) %s\n", info.caption.c_str(), info.text.c_str(), why);
    SetLastError(error);
    return 0;
}

}  // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    MessageBoxInfo info{HWND{}, owner, text ? text : "", caption ? caption : "Error", type, ButtonsOf(type), 0};
    if (info.buttons.empty()) {
        SetLastError(ERROR_INVALID_MSGBOX_STYLE);
        return 0;
    }
    const std::size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    info.defaultButton = info.buttons[defaultIndex < info.buttons.size() ? defaultIndex : 0];

    const MessageBoxHandler handler = State().handler;  // a copy: the handler may replace the hook
    if (!handler && !detail::AnyDialogHook())
        return Fail(info, ERROR_NOT_SUPPORTED, "cannot be answered: no automation hook");
    const OpenBox open(info);
    const INT_PTR answer = DialogBoxIndirectParam(BoxTemplate(info), owner, BoxProc(info, handler));
    if (answer > 0)
        return static_cast<int>(answer);
    if (GetLastError() == ERROR_INVALID_WINDOW_HANDLE)
        return Fail(info, ERROR_INVALID_WINDOW_HANDLE, "was destroyed unanswered");
    if (!info.window)
        return 0;  // the box could not be made; the dialog layer's error stands
    return Fail(info, ERROR_TIMEOUT, "was left unanswered");
}

MessageBoxHook::MessageBoxHook(MessageBoxHandler handler)
    : previous_(std::exchange(State().handler, std::move(handler)))
{
}

MessageBoxHook::~MessageBoxHook()
{
    State().handler = std::move(previous_);
}

std::vector<MessageBoxInfo> OpenMessageBoxes()
{
    std::vector<MessageBoxInfo> boxes;
    for (const MessageBoxInfo* info : State().open)
        boxes.push_back(*info);
    return boxes;
}

bool PressMessageBoxButton(HWND box, int button)
{
    const auto& open = State().open;
    const auto found = std::find_if(open.begin(), open.end(), [box](const MessageBoxInfo* i) { return i->window == box; });
    if (found == open.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (!Has((*found)->buttons, button)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return PostMessage(box, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(button), 0), 0);
}

}  // namespace qbwin
