#include "qbwin/msgbox.h"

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

WindowProc BoxProc(std::vector<int> buttons, int defaultButton)
{
    return [buttons = std::move(buttons), defaultButton](HWND box, UINT message, WPARAM wParam,
                                                          LPARAM lParam) -> LRESULT {
        int answer = 0;
        switch (message) {
        case WM_COMMAND:
            answer = Has(buttons, static_cast<int>(LOWORD(wParam))) ? static_cast<int>(LOWORD(wParam)) : 0;
            break;
        case WM_KEYDOWN:
            answer = wParam == VK_RETURN ? defaultButton : wParam == VK_ESCAPE ? DismissAnswer(buttons) : 0;
            break;
        case WM_CLOSE:
            answer = DismissAnswer(buttons);
            break;
        default:
            return DefWindowProc(box, message, wParam, lParam);
        }
        if (answer)
            EndModalLoop(box, answer);
        return 0;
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
    if (!handler)
        return Fail(info, ERROR_NOT_SUPPORTED, "cannot be answered: no automation hook");
    info.window = CreateWindow(BoxProc(info.buttons, info.defaultButton), {.owner = owner, .text = info.caption});
    if (!info.window)
        return 0;

    const OpenBox open(info);
    handler(info);
    const ModalResult result = RunModalLoop(info.window);
    DestroyWindow(info.window);
    switch (result.exit) {
    case LoopExit::Ended:
        return static_cast<int>(result.result);
    case LoopExit::Destroyed:
        return Fail(info, ERROR_INVALID_WINDOW_HANDLE, "was destroyed unanswered");
    default:
        return Fail(info, ERROR_TIMEOUT, "was left unanswered");
    }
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
