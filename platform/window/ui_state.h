// The state of the UI thread's windows, queue and timers, shared by the window module's
// files. One mutex guards all of it because PostMessage may come from other threads; it
// is never held while a window procedure runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <type_traits>
#include <string>
#include <vector>

#include "qbwin/window.h"

namespace qbwin::detail {

struct WindowRecord {
    std::uint16_t generation = 1;
    bool live = false;
    bool destroying = false;
    bool invalid = false;  // needs WM_PAINT
    bool erase = false;    // its paint begins with WM_ERASEBKGND
    // Shared so that a procedure destroying its own window keeps running on a live copy.
    std::shared_ptr<const WindowProc> proc;
    HWND parent;
    HWND owner;
    std::string text;
    int id = 0;
    LONG_PTR userData = 0;
    LONG_PTR extra = 0;  // index 0: a dialog's message result
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect;  // in the parent's client coordinates, or the screen's
    std::uint64_t serial = 0;  // creation order, for the tab and Z order
    // EndModalLoop before the window's loop started.
    bool modalEndPending = false;
    INT_PTR modalResult = 0;
};

struct TimerRecord {
    HWND window;
    UINT_PTR id = 0;
    Millis interval{0};
    Millis due{0};
    bool once = false;
};

struct ModalFrame {
    HWND window;
    bool ended = false;
    INT_PTR result = 0;
};

class UiState {
public:
    std::mutex mutex;
    std::condition_variable wake;

    std::vector<WindowRecord> windows;
    std::vector<std::uint32_t> freeSlots;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::vector<TimerRecord> timers;
    std::vector<ModalFrame*> modal;  // innermost last
    bool quitPending = false;
    int quitCode = 0;
    HWND focus;
    std::uint64_t nextSerial = 1;
    // The last mouse message taken from the input queue: its window and client point.
    HWND mouseWindow;
    POINT mousePoint;

    // Call with the mutex held. Null for a null, stale or foreign handle.
    WindowRecord* Find(HWND window);
    // Drops everything queued or timed for the window.
    void Forget(HWND window);
};

UiState& Ui();

inline HWND MakeHandle(std::uint32_t slot, std::uint16_t generation)
{
    return HWND{(std::uint32_t{generation} << 16) | (slot + 1)};
}

// Runs `use` on the window's record under the lock; a stale handle gives `fallback` and
// ERROR_INVALID_WINDOW_HANDLE.
template <typename Use, typename Result = std::invoke_result_t<Use, WindowRecord&>>
Result WithWindow(HWND window, Result fallback, Use use)
{
    std::lock_guard lock(Ui().mutex);
    WindowRecord* record = Ui().Find(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return fallback;
    }
    return use(*record);
}

// Live windows whose `link` (parent or owner) is `window`, in creation order.
std::vector<HWND> Related(HWND window, HWND WindowRecord::*link);

// Marks a window that has just appeared for painting, with its visible children.
void MarkAppeared(HWND window);
// What DefWindowProc does with WM_PAINT: erases when that is due, then validates.
void DefaultPaint(HWND window);

// Runs the window's procedure without holding the lock; 0 and ERROR_INVALID_WINDOW_HANDLE
// for a stale handle.
LRESULT CallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

enum class Fetch { Message, Quit, None, Starved, TimedOut };

// The next message by priority. With `wait` it idles on the clock until one comes, until
// `deadline` (TimedOut), or until none can come (Starved); without, None when empty.
Fetch NextMessage(MSG& msg, bool remove, bool wait, std::optional<Millis> deadline = {});

}  // namespace qbwin::detail
