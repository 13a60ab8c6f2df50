// The edit control: its text is the window text; typing goes through WM_CHAR and WM_KEYDOWN
// as a person's keys do, with the selection, the text limit and the read-only, password,
// number and case styles. Every change of the text (typed, replaced or set with
// WM_SETTEXT) is told with EN_UPDATE and EN_CHANGE.
#include <algorithm>
#include <cctype>
#include <memory>

#include "qbwin/dialog.h"
#include "ui_internal.h"

namespace qbwin::detail {

namespace {

struct EditState {
    std::size_t limit = kEditDefaultLimit;
    std::size_t selStart = 0;
    std::size_t selEnd = 0;
    bool modified = false;
    char passwordChar = 0;
};

// Stores the text without another WM_SETTEXT, then tells the parent.
void Store(HWND edit, const std::string& text)
{
    DefWindowProc(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    NotifyParent(edit, EN_UPDATE);
    NotifyParent(edit, EN_CHANGE);
}

// Replaces the selection, within the limit; false when nothing fits.
bool Replace(HWND edit, EditState& state, std::string_view with)
{
    std::string text = GetWindowText(edit);
    const std::size_t from = std::min({state.selStart, state.selEnd, text.size()});
    const std::size_t to = std::min(std::max(state.selStart, state.selEnd), text.size());
    const std::size_t room = state.limit - std::min(state.limit, text.size() - (to - from));
    const std::string_view fits = with.substr(0, room);
    if (fits.size() < with.size())
        NotifyParent(edit, EN_MAXTEXT);
    if (fits.empty() && from == to)
        return false;
    text.replace(from, to - from, fits);
    state.selStart = state.selEnd = from + fits.size();
    state.modified = true;
    Store(edit, text);
    return true;
}

char Cased(HWND edit, char c)
{
    const DWORD style = StyleOf(edit);
    if (style & ES_UPPERCASE)
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (style & ES_LOWERCASE)
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c;
}

void Character(HWND edit, EditState& state, WPARAM c)
{
    const DWORD style = StyleOf(edit);
    if (style & ES_READONLY)
        return;
    if (c == VK_BACK) {
        if (state.selStart == state.selEnd && state.selStart > 0)
            --state.selStart;
        Replace(edit, state, "");
        return;
    }
    if (c == '\r' && (style & ES_MULTILINE)) {
        Replace(edit, state, "\r\n");
        return;
    }
    if (c < 0x20)
        return;
    if ((style & ES_NUMBER) && !std::isdigit(static_cast<int>(c))) {
        MessageBeep(0);
        return;
    }
    const char typed[] = {Cased(edit, static_cast<char>(c)), '\0'};
    if (!Replace(edit, state, typed))
        MessageBeep(0);
}

void Key(HWND edit, EditState& state, WPARAM key)
{
    const std::size_t length = GetWindowText(edit).size();
    std::size_t& caret = state.selEnd;
    switch (key) {
    case VK_LEFT:
        caret = caret > 0 ? caret - 1 : 0;
        break;
    case VK_RIGHT:
        caret = std::min(caret + 1, length);
        break;
    case VK_HOME:
        caret = 0;
        break;
    case VK_END:
        caret = length;
        break;
    case VK_DELETE:
        if (StyleOf(edit) & ES_READONLY)
            return;
        if (state.selStart == state.selEnd && state.selEnd < length)
            ++state.selEnd;
        Replace(edit, state, "");
        return;
    default:
        return;
    }
    state.selStart = caret;
}

LRESULT DialogCode(HWND edit, const MSG* msg)
{
    const LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    const bool wantsReturn = (StyleOf(edit) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN);
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && wantsReturn)
        return code | DLGC_WANTALLKEYS;
    return code;
}

void Select(EditState& state, std::size_t length, LONG_PTR start, LONG_PTR end)
{
    if (start == -1) {
        state.selStart = state.selEnd = std::min(state.selEnd, length);
        return;
    }
    const auto clamp = [length](LONG_PTR v) { return v < 0 ? length : std::min(static_cast<std::size_t>(v), length); };
    state.selStart = clamp(start);
    state.selEnd = clamp(end);
}

}  // namespace

WindowProc MakeEdit()
{
    auto state = std::make_shared<EditState>();
    return [state](HWND edit, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        switch (message) {
        case WM_CREATE:
            if (StyleOf(edit) & ES_PASSWORD)
                state->passwordChar = '*';
            return 0;
        case WM_GETDLGCODE:
            return DialogCode(edit, reinterpret_cast<const MSG*>(lParam));
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            const std::string kept = std::string(text ? text : "").substr(0, state->limit);
            state->selStart = state->selEnd = 0;
            state->modified = false;
            Store(edit, kept);
            return 1;
        }
        case WM_CHAR:
            Character(edit, *state, wParam);
            return 0;
        case WM_KEYDOWN:
            Key(edit, *state, wParam);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(edit);
            return 0;
        case WM_SETFOCUS:
            NotifyParent(edit, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            NotifyParent(edit, EN_KILLFOCUS);
            return 0;
        case EM_GETSEL: {
            const auto start = static_cast<DWORD>(std::min(state->selStart, state->selEnd));
            const auto end = static_cast<DWORD>(std::max(state->selStart, state->selEnd));
            if (auto* out = reinterpret_cast<DWORD*>(wParam))
                *out = start;
            if (auto* out = reinterpret_cast<DWORD*>(lParam))
                *out = end;
            return static_cast<LRESULT>(MAKEWPARAM(start, end));
        }
        case EM_SETSEL:
            Select(*state, GetWindowText(edit).size(), static_cast<LONG_PTR>(static_cast<int>(wParam)), lParam);
            return 0;
        case EM_REPLACESEL: {
            const char* text = reinterpret_cast<const char*>(lParam);
            Replace(edit, *state, text ? text : "");
            return 0;
        }
        case EM_LIMITTEXT:
            state->limit = wParam ? static_cast<std::size_t>(wParam) : 0x7FFFFFFE;
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(state->limit);
        case EM_SETREADONLY: {
            const DWORD style = StyleOf(edit);
            SetWindowLongPtr(edit, GWL_STYLE, static_cast<LONG_PTR>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
            return 1;
        }
        case EM_SETPASSWORDCHAR:
            state->passwordChar = static_cast<char>(wParam);
            return 0;
        case EM_GETPASSWORDCHAR:
            return static_cast<unsigned char>(state->passwordChar);
        case EM_GETMODIFY:
            return state->modified ? 1 : 0;
        case EM_SETMODIFY:
            state->modified = wParam != 0;
            return 0;
        case EM_SCROLLCARET:
            return 1;
        default:
            return DefWindowProc(edit, message, wParam, lParam);
        }
    };
}

}  // namespace qbwin::detail
