// Classes, subclassing, the window tree, visibility, enabling, focus and rectangles.
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "qbwin/gdi.h"
#include "qbwin/text.h"
#include "qbwin/window.h"
#include "ui_state.h"

namespace qbwin {

using detail::Related;
using detail::Ui;
using detail::WindowRecord;
using detail::WithWindow;

namespace {

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

// UI thread only, like window creation.
std::map<std::string, WindowClassFactory, NoCase>& Classes()
{
    static std::map<std::string, WindowClassFactory, NoCase> classes;
    return classes;
}

DWORD StyleOf(HWND window)
{
    return static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE));
}

void SetStyleBit(HWND window, DWORD bit, bool on)
{
    const DWORD style = StyleOf(window);
    SetWindowLongPtr(window, GWL_STYLE, on ? style | bit : style & ~bit);
}

// The window's client origin on the screen.
bool Origin(HWND window, POINT& origin)
{
    origin = {};
    for (HWND at = window; at;) {
        const auto step = WithWindow(at, std::optional<std::pair<POINT, HWND>>(), [](WindowRecord& r) {
            return std::optional(std::pair(POINT{r.rect.left, r.rect.top}, r.parent));
        });
        if (!step)
            return false;
        origin.x += step->first.x;
        origin.y += step->first.y;
        at = step->second;
    }
    return true;
}

}  // namespace

void RegisterWindowClass(std::string_view className, WindowClassFactory factory)
{
    Classes()[std::string(className)] = std::move(factory);
}

HWND CreateWindowEx(DWORD exStyle, std::string_view className, std::string_view text, DWORD style, RECT rect,
                    HWND parent, int id, LPARAM createParam)
{
    const auto found = Classes().find(std::string(className));
    if (found == Classes().end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return {};
    }
    WindowOptions options;
    (style & WS_CHILD ? options.parent : options.owner) = parent;
    options.text = text;
    options.id = id;
    options.createParam = createParam;
    options.className = found->first;
    options.style = style;
    options.exStyle = exStyle;
    options.rect = rect;
    return CreateWindow(found->second(), options);
}

bool GetClassProc(std::string_view className, std::string& registeredName, WindowProc& proc)
{
    const auto found = Classes().find(std::string(className));
    if (found == Classes().end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return false;
    }
    registeredName = found->first;
    proc = found->second();
    return true;
}

std::string GetClassName(HWND window)
{
    return WithWindow(window, std::string(), [](WindowRecord& r) { return r.className; });
}

WindowProc SetWindowProc(HWND window, WindowProc proc)
{
    auto replacement = std::make_shared<const WindowProc>(proc ? std::move(proc) : WindowProc(DefWindowProc));
    std::shared_ptr<const WindowProc> previous;
    {
        std::lock_guard lock(Ui().mutex);
        WindowRecord* record = Ui().Find(window);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return {};
        }
        previous = std::exchange(record->proc, std::move(replacement));
    }
    // The caller chains to it; a running call keeps its own copy alive.
    return [previous](HWND w, UINT m, WPARAM wp, LPARAM lp) { return (*previous)(w, m, wp, lp); };
}

std::vector<HWND> GetChildWindows(HWND window)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    return Related(window, &WindowRecord::parent);
}

bool IsChild(HWND parent, HWND window)
{
    for (HWND at = window; at;) {
        at = WithWindow(at, HWND{}, [](WindowRecord& r) { return r.parent; });
        if (at && at == parent)
            return true;
    }
    return false;
}

HWND GetTopLevelWindow(HWND window)
{
    HWND top = IsWindow(window) ? window : HWND{};
    for (HWND at = top; at; at = WithWindow(at, HWND{}, [](WindowRecord& r) { return r.parent; }))
        top = at;
    return top;
}

bool ShowWindow(HWND window, int command)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    const bool wasVisible = (StyleOf(window) & WS_VISIBLE) != 0;
    const bool show = command != SW_HIDE;
    if (show != wasVisible) {
        SetStyleBit(window, WS_VISIBLE, show);
        SendMessage(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
        if (show)
            detail::MarkAppeared(window);
        if (!show && (GetFocus() == window || IsChild(window, GetFocus())))
            SetFocus(HWND{});
    }
    return wasVisible;
}

bool IsWindowVisible(HWND window)
{
    if (!IsWindow(window))
        return false;
    for (HWND at = window; at; at = WithWindow(at, HWND{}, [](WindowRecord& r) { return r.parent; })) {
        if (!(StyleOf(at) & WS_VISIBLE))
            return false;
    }
    return true;
}

bool EnableWindow(HWND window, bool enable)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    const bool wasDisabled = (StyleOf(window) & WS_DISABLED) != 0;
    if (enable == wasDisabled) {
        SetStyleBit(window, WS_DISABLED, !enable);
        if (!enable && GetFocus() == window)
            SetFocus(HWND{});
        SendMessage(window, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

bool IsWindowEnabled(HWND window)
{
    return IsWindow(window) && !(StyleOf(window) & WS_DISABLED);
}

HWND SetFocus(HWND window)
{
    if (window && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    HWND previous;
    {
        std::lock_guard lock(Ui().mutex);
        previous = Ui().focus;
        if (previous == window)
            return previous;
        Ui().focus = window;
    }
    if (previous)
        SendMessage(previous, WM_KILLFOCUS, HandleToLParam(window), 0);
    // A handler of WM_KILLFOCUS may have moved the focus on: the platform then skips ours.
    if (window && GetFocus() == window)
        SendMessage(window, WM_SETFOCUS, HandleToLParam(previous), 0);
    return previous;
}

HWND GetFocus()
{
    std::lock_guard lock(Ui().mutex);
    return Ui().Find(Ui().focus) ? Ui().focus : HWND{};
}

bool GetWindowRect(HWND window, RECT* rect)
{
    POINT origin;
    const auto size = WithWindow(window, std::optional<SIZE>(), [](WindowRecord& r) {
        return std::optional(SIZE{r.rect.Width(), r.rect.Height()});
    });
    if (!rect || !size || !Origin(window, origin)) {
        SetLastError(rect ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return false;
    }
    *rect = RECT{origin.x, origin.y, origin.x + size->cx, origin.y + size->cy};
    return true;
}

bool GetClientRect(HWND window, RECT* rect)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return WithWindow(window, false, [rect](WindowRecord& r) {
        *rect = RECT{0, 0, r.rect.Width(), r.rect.Height()};
        return true;
    });
}

namespace {

// The platform asks only windows a person could size: a sizing frame, or an overlapped
// top-level window.
bool TracksSize(HWND window)
{
    const DWORD style = StyleOf(window);
    return (style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD));
}

void KeepToTrackingSize(HWND window, int& width, int& height)
{
    if (!IsWindow(window) || !TracksSize(window))
        return;
    MINMAXINFO info;
    info.ptMaxSize = POINT{kScreenWidth, kScreenHeight};
    info.ptMinTrackSize = POINT{kMinTrackWidth, kMinTrackHeight};
    info.ptMaxTrackSize = POINT{kScreenWidth, kScreenHeight};
    SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    width = std::clamp<int>(width, info.ptMinTrackSize.x, std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
    height = std::clamp<int>(height, info.ptMinTrackSize.y, std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
}

}  // namespace

bool SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags)
{
    if (!(flags & SWP_NOSIZE))
        KeepToTrackingSize(window, width, height);
    struct Change {
        bool moved = false;
        bool sized = false;
        RECT rect;
    };
    const auto change = WithWindow(window, std::optional<Change>(), [&](WindowRecord& r) {
        RECT next = r.rect;
        if (!(flags & SWP_NOMOVE))
            next = RECT{x, y, x + r.rect.Width(), y + r.rect.Height()};
        if (!(flags & SWP_NOSIZE)) {
            next.right = next.left + std::max(width, 0);
            next.bottom = next.top + std::max(height, 0);
        }
        const Change made{next.left != r.rect.left || next.top != r.rect.top,
                          next.Width() != r.rect.Width() || next.Height() != r.rect.Height(), next};
        r.rect = next;
        return std::optional(made);
    });
    if (!change)
        return false;
    const auto pack = [](LONG a, LONG b) { return MAKELPARAM(static_cast<unsigned>(a), static_cast<unsigned>(b)); };
    if (change->moved)
        SendMessage(window, WM_MOVE, 0, pack(change->rect.left, change->rect.top));
    if (change->sized)
        SendMessage(window, WM_SIZE, SIZE_RESTORED, pack(change->rect.Width(), change->rect.Height()));
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(window, SW_HIDE);
    return true;
}

bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint)
{
    const bool moved = SetWindowPos(window, HWND_TOP, x, y, width, height, SWP_NOZORDER);
    if (moved && repaint)
        InvalidateRect(window);
    return moved;
}

bool MapWindowPoints(HWND from, HWND to, RECT* rect)
{
    POINT a, b;
    if (!rect || (from && !Origin(from, a)) || (to && !Origin(to, b))) {
        SetLastError(rect ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return false;
    }
    const LONG dx = (from ? a.x : 0) - (to ? b.x : 0);
    const LONG dy = (from ? a.y : 0) - (to ? b.y : 0);
    *rect = RECT{rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
    return true;
}

bool ScreenToClient(HWND window, POINT* point)
{
    RECT r{point ? point->x : 0, point ? point->y : 0, 0, 0};
    if (!point || !MapWindowPoints(HWND{}, window, &r))
        return false;
    *point = POINT{r.left, r.top};
    return true;
}

bool ClientToScreen(HWND window, POINT* point)
{
    RECT r{point ? point->x : 0, point ? point->y : 0, 0, 0};
    if (!point || !MapWindowPoints(window, HWND{}, &r))
        return false;
    *point = POINT{r.left, r.top};
    return true;
}

}  // namespace qbwin
