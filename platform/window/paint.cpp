// Painting: a window that appears is due for WM_PAINT with its background to erase, and
// painting erases first, as the platform's paint messages do.
#include <utility>

#include "qbwin/gdi.h"
#include "qbwin/window.h"
#include "ui_state.h"

namespace qbwin {

namespace {

// Clears the erase mark; true when it was set.
bool TakeErase(HWND window)
{
    return detail::WithWindow(window, false, [](detail::WindowRecord& r) { return std::exchange(r.erase, false); });
}

}  // namespace

namespace detail {

void MarkAppeared(HWND window)
{
    if (!IsWindowVisible(window))
        return;
    InvalidateRect(window);
    for (const HWND child : GetChildWindows(window)) {
        if (IsWindowVisible(child))
            MarkAppeared(child);
    }
}

void DefaultPaint(HWND window)
{
    // A top-level window erases on its own surface; a control has nothing drawn beneath
    // it here, so it erases on a scratch DC rather than take a surface of its own.
    if (!(GetWindowLongPtr(window, GWL_STYLE) & WS_CHILD)) {
        PAINTSTRUCT paint;
        if (BeginPaint(window, &paint))
            EndPaint(window, &paint);
        else
            ValidateRect(window);
        return;
    }
    if (TakeErase(window)) {
        const HDC scratch = CreateCompatibleDC(HDC{});
        SendMessage(window, WM_ERASEBKGND, static_cast<WPARAM>(scratch.value), 0);
        DeleteDC(scratch);
    }
    ValidateRect(window);
}

}  // namespace detail

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    if (!paint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    *paint = PAINTSTRUCT{};
    const HDC dc = GetDC(window);
    if (!dc)
        return {};
    paint->hdc = dc;
    GetClientRect(window, &paint->rcPaint);
    if (TakeErase(window))
        paint->fErase = SendMessage(window, WM_ERASEBKGND, static_cast<WPARAM>(dc.value), 0) ? 0 : 1;
    ValidateRect(window);
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return ReleaseDC(window, paint->hdc);
}

}  // namespace qbwin
