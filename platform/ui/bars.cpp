// The progress bar and the status bar.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "ui_internal.h"

namespace qbwin::detail {

namespace {

struct Progress {
    int low = 0;
    int high = 100;
    int position = 0;
    int step = 10;

    int Clamp(int value) const { return std::clamp(value, low, std::max(low, high)); }
    LRESULT Set(int value)
    {
        return std::exchange(position, Clamp(value));
    }
    LRESULT SetRange(int newLow, int newHigh)
    {
        const LRESULT previous = MAKELPARAM(static_cast<unsigned>(low), static_cast<unsigned>(high));
        low = newLow;
        high = newHigh;
        position = Clamp(position);
        return previous;
    }
};

}  // namespace

WindowProc MakeProgressBar()
{
    auto bar = std::make_shared<Progress>();
    return [bar](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        switch (message) {
        case PBM_SETRANGE:
            return bar->SetRange(static_cast<int>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                                 static_cast<int>(HIWORD(static_cast<std::uintptr_t>(lParam))));
        case PBM_SETRANGE32:
            return bar->SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        case PBM_GETRANGE:
            if (auto* range = reinterpret_cast<PBRANGE*>(lParam))
                *range = PBRANGE{bar->low, bar->high};
            return wParam ? bar->low : bar->high;
        case PBM_SETPOS:
            InvalidateRect(window);
            return bar->Set(static_cast<int>(wParam));
        case PBM_DELTAPOS:
            InvalidateRect(window);
            return bar->Set(bar->position + static_cast<int>(wParam));
        case PBM_SETSTEP:
            return std::exchange(bar->step, static_cast<int>(wParam));
        case PBM_STEPIT: {
            // Past the top it starts again from the bottom, as the platform's bar does.
            const int next = bar->position + bar->step;
            InvalidateRect(window);
            return std::exchange(bar->position, next > bar->high ? bar->low + (next - bar->high) : bar->Clamp(next));
        }
        case PBM_GETPOS:
            return bar->position;
        default:
            return DefWindowProc(window, message, wParam, lParam);
        }
    };
}

namespace {

struct StatusParts {
    std::vector<int> edges{-1};  // right edges; -1 reaches the bar's right end
    std::vector<std::string> texts{""};
    int minHeight = kStatusBarHeight;
};

RECT PartRect(HWND bar, const StatusParts& parts, std::size_t part)
{
    RECT client;
    GetClientRect(bar, &client);
    const auto right = [&](std::size_t i) { return parts.edges[i] < 0 ? client.right : std::min<LONG>(parts.edges[i], client.right); };
    const LONG left = part == 0 ? 0 : right(part - 1);
    return RECT{left, kStatusBarBorder, std::max(left, right(part)), client.bottom - kStatusBarBorder};
}

// Along the bottom (or top) of the parent's client area, its full width.
void Dock(HWND bar, const StatusParts& parts)
{
    RECT parent;
    if (!GetClientRect(GetParent(bar), &parent))
        return;
    const int height = std::max(parts.minHeight, kStatusBarHeight);
    const bool top = (StyleOf(bar) & 0x3) == CCS_TOP;
    SetWindowPos(bar, HWND_TOP, 0, top ? 0 : parent.bottom - height, parent.right, height, SWP_NOZORDER);
}

LRESULT SetParts(StatusParts& parts, WPARAM count, LPARAM edges)
{
    const int* given = reinterpret_cast<const int*>(edges);
    if (!given || count == 0 || count > 256)
        return 0;
    parts.edges.assign(given, given + count);
    parts.texts.resize(count);
    return 1;
}

}  // namespace

WindowProc MakeStatusBar()
{
    auto parts = std::make_shared<StatusParts>();
    return [parts](HWND bar, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const std::size_t part = wParam & 0xFF;
        switch (message) {
        case WM_CREATE:
        case WM_SIZE:
            if (message == WM_CREATE || !(StyleOf(bar) & 0x4))  // CCS_NORESIZE stays where it is put
                Dock(bar, *parts);
            return 0;
        case SB_SETPARTS:
            InvalidateRect(bar);
            return SetParts(*parts, wParam, lParam);
        case SB_GETPARTS: {
            if (auto* out = reinterpret_cast<int*>(lParam))
                std::copy_n(parts->edges.begin(), std::min<std::size_t>(wParam, parts->edges.size()), out);
            return static_cast<LRESULT>(parts->edges.size());
        }
        case SB_SETTEXT:
        case WM_SETTEXT: {
            const std::size_t at = message == WM_SETTEXT ? 0 : part;
            if (at >= parts->texts.size())
                return 0;
            const char* text = reinterpret_cast<const char*>(lParam);
            parts->texts[at] = text ? text : "";
            if (at == 0)
                DefWindowProc(bar, WM_SETTEXT, 0, lParam);
            InvalidateRect(bar);
            return 1;
        }
        case SB_GETTEXT:
        case SB_GETTEXTLENGTH:
            if (part >= parts->texts.size())
                return 0;
            return message == SB_GETTEXT ? CopyOut(parts->texts[part], lParam)
                                         : static_cast<LRESULT>(parts->texts[part].size());
        case SB_GETRECT:
            if (part >= parts->edges.size() || !lParam)
                return 0;
            *reinterpret_cast<RECT*>(lParam) = PartRect(bar, *parts, part);
            return 1;
        case SB_SETMINHEIGHT:
            parts->minHeight = static_cast<int>(wParam);
            return 0;
        default:
            return DefWindowProc(bar, message, wParam, lParam);
        }
    };
}

}  // namespace qbwin::detail
