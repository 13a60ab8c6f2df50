#include <algorithm>

#include "qbwin/window.h"
#include "ui_state.h"

namespace qbwin {

namespace detail {

namespace {

DWORD Tick(Millis now)
{
    return static_cast<DWORD>(now.count());
}

// Skips messages whose window went meanwhile (a post from another thread can race with
// the window's destruction).
bool TakeQueued(UiState& ui, std::deque<MSG>& queue, MSG& msg, bool remove)
{
    while (!queue.empty() && queue.front().hwnd && !ui.Find(queue.front().hwnd))
        queue.pop_front();
    if (queue.empty())
        return false;
    msg = queue.front();
    if (remove)
        queue.pop_front();
    return true;
}

// Stays until the window is validated, as the platform's paint message does.
bool IsMouseMessage(UINT message)
{
    return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

// Remembers where the mouse was for GetMessagePos.
bool TakeInput(UiState& ui, MSG& msg, bool remove)
{
    if (!TakeQueued(ui, ui.input, msg, remove))
        return false;
    if (remove && IsMouseMessage(msg.message)) {
        ui.mouseWindow = msg.hwnd;
        ui.mousePoint = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    }
    return true;
}

bool TakePaint(UiState& ui, MSG& msg, Millis now)
{
    for (std::uint32_t slot = 0; slot < ui.windows.size(); ++slot) {
        const WindowRecord& record = ui.windows[slot];
        if (record.live && record.invalid) {
            msg = MSG{MakeHandle(slot, record.generation), WM_PAINT, 0, 0, Tick(now)};
            return true;
        }
    }
    return false;
}

bool TakeTimer(UiState& ui, MSG& msg, Millis now, bool remove)
{
    auto due = ui.timers.end();
    for (auto it = ui.timers.begin(); it != ui.timers.end(); ++it) {
        if (it->due <= now && (due == ui.timers.end() || it->due < due->due))
            due = it;
    }
    if (due == ui.timers.end())
        return false;
    msg = MSG{due->window, WM_TIMER, due->id, 0, Tick(now)};
    if (!remove)
        return true;
    if (due->once) {
        ui.timers.erase(due);
    } else {
        // Whole intervals, so a late delivery keeps the timer's phase.
        const auto missed = (now - due->due) / due->interval;
        due->due += due->interval * (missed + 1);
    }
    return true;
}

std::optional<Millis> NextDue(const UiState& ui)
{
    std::optional<Millis> next;
    for (const TimerRecord& timer : ui.timers)
        next = next ? std::min(*next, timer.due) : timer.due;
    return next;
}

bool Enqueue(std::deque<MSG> UiState::*queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
             bool allowNull)
{
    UiState& ui = Ui();
    {
        std::lock_guard lock(ui.mutex);
        if ((!window && !allowNull) || (window && !ui.Find(window))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        (ui.*queue).push_back(MSG{window, message, wParam, lParam, GetTickCount()});
    }
    ui.wake.notify_all();
    return true;
}

UINT_PTR StartTimer(HWND window, UINT_PTR id, UINT elapseMs, bool once)
{
    UiState& ui = Ui();
    {
        std::lock_guard lock(ui.mutex);
        if (!ui.Find(window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        const Millis interval(std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
        const TimerRecord timer{window, id, interval, CurrentClock().Now() + interval, once};
        auto same = std::find_if(ui.timers.begin(), ui.timers.end(),
                                 [&](const TimerRecord& t) { return t.window == window && t.id == id; });
        if (same != ui.timers.end())
            *same = timer;
        else
            ui.timers.push_back(timer);
    }
    ui.wake.notify_all();  // a loop asleep until a later timer must look again
    return id ? id : 1;
}

}  // namespace

Fetch NextMessage(MSG& msg, bool remove, bool wait, std::optional<Millis> deadline)
{
    UiState& ui = Ui();
    std::unique_lock lock(ui.mutex);
    for (;;) {
        Clock& clock = CurrentClock();
        const Millis now = clock.Now();
        if (TakeQueued(ui, ui.posted, msg, remove))
            return Fetch::Message;
        if (ui.quitPending) {
            msg = MSG{HWND{}, WM_QUIT, static_cast<WPARAM>(ui.quitCode), 0, Tick(now)};
            if (remove)
                ui.quitPending = false;
            return Fetch::Quit;
        }
        if (TakeInput(ui, msg, remove) || TakePaint(ui, msg, now) || TakeTimer(ui, msg, now, remove))
            return Fetch::Message;
        if (!wait)
            return Fetch::None;
        if (deadline && now >= *deadline)
            return Fetch::TimedOut;
        if (!clock.Idle(lock, ui.wake, NextDue(ui), deadline))
            return Fetch::Starved;
    }
}

}  // namespace detail

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return detail::Enqueue(&detail::UiState::posted, window, message, wParam, lParam, true);
}

bool PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return detail::Enqueue(&detail::UiState::input, window, message, wParam, lParam, false);
}

void PostQuitMessage(int exitCode)
{
    detail::UiState& ui = detail::Ui();
    {
        std::lock_guard lock(ui.mutex);
        ui.quitPending = true;
        ui.quitCode = exitCode;
    }
    ui.wake.notify_all();
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs)
{
    return detail::StartTimer(window, id, elapseMs, false);
}

UINT_PTR SetTimerOnce(HWND window, UINT_PTR id, UINT elapseMs)
{
    return detail::StartTimer(window, id, elapseMs, true);
}

bool KillTimer(HWND window, UINT_PTR id)
{
    detail::UiState& ui = detail::Ui();
    std::lock_guard lock(ui.mutex);
    if (!ui.Find(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    const auto removed = std::erase_if(
        ui.timers, [&](const detail::TimerRecord& t) { return t.window == window && t.id == id; });
    if (removed == 0)
        SetLastError(ERROR_INVALID_PARAMETER);
    return removed != 0;
}

int GetMessage(MSG* msg)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    switch (detail::NextMessage(*msg, true, true)) {
    case detail::Fetch::Message:
        return 1;
    case detail::Fetch::Quit:
        return 0;
    default:
        SetLastError(ERROR_TIMEOUT);
        return -1;
    }
}

bool PeekMessage(MSG* msg, UINT removeFlags)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto fetched = detail::NextMessage(*msg, (removeFlags & PM_REMOVE) != 0, false);
    return fetched == detail::Fetch::Message || fetched == detail::Fetch::Quit;
}

DWORD GetMessagePos()
{
    detail::UiState& ui = detail::Ui();
    HWND window;
    POINT point;
    {
        std::lock_guard lock(ui.mutex);
        window = ui.mouseWindow;
        point = ui.mousePoint;
    }
    if (!window || !ClientToScreen(window, &point))
        point = POINT{};
    return static_cast<DWORD>(MAKELPARAM(static_cast<unsigned>(point.x), static_cast<unsigned>(point.y)));
}

LRESULT DispatchMessage(const MSG& msg)
{
    return msg.hwnd ? detail::CallProc(msg.hwnd, msg.message, msg.wParam, msg.lParam) : 0;
}

}  // namespace qbwin
