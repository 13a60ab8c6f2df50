#include "qbwin/window.h"

#include <algorithm>
#include <utility>

#include "ui_state.h"

namespace qbwin {

namespace detail {

namespace {

constexpr std::uint32_t kMaxSlots = 0xFFFF;

}  // namespace

UiState& Ui()
{
    static UiState state;
    return state;
}

WindowRecord* UiState::Find(HWND window)
{
    const std::uint32_t slot = (window.value & 0xFFFF) - 1;
    if (!window || slot >= windows.size())
        return nullptr;
    WindowRecord& record = windows[slot];
    return record.live && record.generation == (window.value >> 16) ? &record : nullptr;
}

void UiState::Forget(HWND window)
{
    const auto mine = [window](const MSG& msg) { return msg.hwnd == window; };
    std::erase_if(posted, mine);
    std::erase_if(input, mine);
    std::erase_if(timers, [window](const TimerRecord& timer) { return timer.window == window; });
}

LRESULT CallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<const WindowProc> proc;
    {
        std::lock_guard lock(Ui().mutex);
        const WindowRecord* record = Ui().Find(window);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        proc = record->proc;
    }
    return (*proc)(window, message, wParam, lParam);
}

std::vector<HWND> Related(HWND window, HWND WindowRecord::*link)
{
    std::lock_guard lock(Ui().mutex);
    std::vector<std::pair<std::uint64_t, HWND>> found;
    for (std::uint32_t slot = 0; slot < Ui().windows.size(); ++slot) {
        const WindowRecord& record = Ui().windows[slot];
        if (record.live && record.*link == window)
            found.emplace_back(record.serial, MakeHandle(slot, record.generation));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HWND> windows;
    for (const auto& [serial, handle] : found)
        windows.push_back(handle);
    return windows;
}

}  // namespace detail

using detail::Related;
using detail::WithWindow;
using detail::Ui;
using detail::WindowRecord;

namespace {

thread_local LONG lastError = ERROR_SUCCESS;

// WM_DESTROY goes to the window before its children.
void SendDestroy(HWND window)
{
    if (!WithWindow(window, false, [](WindowRecord& r) { return !std::exchange(r.destroying, true); }))
        return;
    for (HWND owned : Related(window, &WindowRecord::owner))
        DestroyWindow(owned);
    detail::CallProc(window, WM_DESTROY, 0, 0);
    for (HWND child : Related(window, &WindowRecord::parent))
        SendDestroy(child);
}

void Release(HWND window)
{
    std::shared_ptr<const WindowProc> proc;  // let go outside the lock: its captures may call us
    {
        std::lock_guard lock(Ui().mutex);
        WindowRecord* record = Ui().Find(window);
        if (!record)
            return;
        proc = std::move(record->proc);
        record->live = false;
        record->text.clear();
        record->className.clear();
        if (Ui().focus == window)
            Ui().focus = HWND{};
        // A slot whose generation would wrap is retired, so no stale handle can match again.
        if (++record->generation != 0)
            Ui().freeSlots.push_back((window.value & 0xFFFF) - 1);
        Ui().Forget(window);
    }
}

// WM_NCDESTROY goes to the deepest children first; the handles die with it.
void FreeTree(HWND window)
{
    for (HWND child : Related(window, &WindowRecord::parent))
        FreeTree(child);
    if (!IsWindow(window))
        return;
    detail::CallProc(window, WM_NCDESTROY, 0, 0);
    Release(window);
}

HWND Allocate(WindowProc proc, const WindowOptions& options)
{
    std::lock_guard lock(Ui().mutex);
    auto& ui = Ui();
    if ((options.parent && !ui.Find(options.parent)) || (options.owner && !ui.Find(options.owner))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    std::uint32_t slot;
    if (!ui.freeSlots.empty()) {
        slot = ui.freeSlots.back();
        ui.freeSlots.pop_back();
    } else if (ui.windows.size() < detail::kMaxSlots) {
        slot = static_cast<std::uint32_t>(ui.windows.size());
        ui.windows.emplace_back();
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return {};
    }
    WindowRecord& record = ui.windows[slot];
    const std::uint16_t generation = record.generation;
    record = WindowRecord{};
    record.generation = generation;
    record.live = true;
    record.proc = std::make_shared<const WindowProc>(proc ? std::move(proc) : WindowProc(DefWindowProc));
    record.parent = options.parent;
    record.owner = options.owner;
    record.text = options.text;
    record.id = options.id;
    record.className = options.className;
    record.style = options.style;
    record.exStyle = options.exStyle;
    record.rect = options.rect;
    record.serial = ui.nextSerial++;
    return detail::MakeHandle(slot, generation);
}

}  // namespace

LONG GetLastError()
{
    return lastError;
}

void SetLastError(LONG error)
{
    lastError = error;
}

HWND CreateWindow(WindowProc proc, const WindowOptions& options)
{
    const HWND window = Allocate(std::move(proc), options);
    if (!window)
        return {};
    CreateStruct create{options.createParam, options.parent, options.owner, options.text, options.id};
    if (detail::CallProc(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return {};
    }
    if (!IsWindow(window))
        return {};
    detail::MarkAppeared(window);
    return window;
}

bool DestroyWindow(HWND window)
{
    const auto state = WithWindow(window, -1, [](WindowRecord& r) { return r.destroying ? 1 : 0; });
    if (state != 0)
        return state == 1;
    SendDestroy(window);
    FreeTree(window);
    return true;
}

bool IsWindow(HWND window)
{
    std::lock_guard lock(Ui().mutex);
    return Ui().Find(window) != nullptr;
}

HWND GetParent(HWND window)
{
    return WithWindow(window, HWND{}, [](WindowRecord& r) { return r.parent ? r.parent : r.owner; });
}

HWND GetOwner(HWND window)
{
    return WithWindow(window, HWND{}, [](WindowRecord& r) { return r.owner; });
}

HWND GetDlgItem(HWND parent, int id)
{
    if (!IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    for (HWND child : Related(parent, &WindowRecord::parent)) {
        if (GetWindowLongPtr(child, GWLP_ID) == id)
            return child;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return {};
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        detail::DefaultPaint(window);
        return 0;
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        const std::string text = GetWindowText(window);
        if (!buffer || wParam == 0)
            return 0;
        const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(wParam - 1));
        text.copy(buffer, copied);
        buffer[copied] = '\0';
        return static_cast<LRESULT>(copied);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(GetWindowText(window).size());
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        return WithWindow(window, LRESULT{0}, [text](WindowRecord& r) {
            r.text = text ? text : "";
            return LRESULT{1};
        });
    }
    default:
        return 0;
    }
}

bool SetWindowText(HWND window, std::string_view text)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    const std::string terminated(text);
    return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(terminated.c_str())) != 0;
}

std::string GetWindowText(HWND window)
{
    return WithWindow(window, std::string(), [](WindowRecord& r) { return r.text; });
}

LONG_PTR GetWindowLongPtr(HWND window, int index)
{
    return WithWindow(window, LONG_PTR{0}, [index](WindowRecord& r) -> LONG_PTR {
        switch (index) {
        case GWLP_USERDATA:
            return r.userData;
        case GWLP_ID:
            return r.id;
        case 0:
            return r.extra;
        case GWL_STYLE:
            return static_cast<LONG_PTR>(r.style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(r.exStyle);
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
    });
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value)
{
    return WithWindow(window, LONG_PTR{0}, [index, value](WindowRecord& r) -> LONG_PTR {
        switch (index) {
        case GWLP_USERDATA:
            return std::exchange(r.userData, value);
        case GWLP_ID:
            return std::exchange(r.id, static_cast<int>(value));
        case 0:
            return std::exchange(r.extra, value);
        case GWL_STYLE:
            return static_cast<LONG_PTR>(std::exchange(r.style, static_cast<DWORD>(value)));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(std::exchange(r.exStyle, static_cast<DWORD>(value)));
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
    });
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return detail::CallProc(window, message, wParam, lParam);
}

bool InvalidateRect(HWND window)
{
    return WithWindow(window, false, [](WindowRecord& r) { return r.invalid = r.erase = true; });
}

bool ValidateRect(HWND window)
{
    return WithWindow(window, false, [](WindowRecord& r) {
        r.invalid = r.erase = false;
        return true;
    });
}

bool UpdateWindow(HWND window)
{
    const auto state = WithWindow(window, -1, [](WindowRecord& r) { return r.invalid ? 1 : 0; });
    if (state == 1)
        SendMessage(window, WM_PAINT, 0, 0);
    return state >= 0;
}

}  // namespace qbwin
