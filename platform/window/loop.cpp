#include <algorithm>
#include <utility>

#include "qbwin/window.h"
#include "ui_state.h"

namespace qbwin {

namespace {

using detail::Fetch;
using detail::ModalFrame;
using detail::Ui;

// Keeps the frame on the stack of running modal loops for as long as its loop runs.
class FrameScope {
public:
    explicit FrameScope(ModalFrame& frame) : frame_(frame) {}
    ~FrameScope()
    {
        std::lock_guard lock(Ui().mutex);
        std::erase(Ui().modal, &frame_);
    }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    ModalFrame& frame_;
};

bool Ended(const ModalFrame& frame)
{
    std::lock_guard lock(Ui().mutex);
    return frame.ended;
}

}  // namespace

ModalResult RunModalLoop(HWND window)
{
    return RunModalLoop(window, MessageFilter());
}

ModalResult RunModalLoop(HWND window, const MessageFilter& filter)
{
    ModalFrame frame{window};
    {
        std::lock_guard lock(Ui().mutex);
        detail::WindowRecord* record = Ui().Find(window);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return {LoopExit::Invalid, 0};
        }
        if (std::exchange(record->modalEndPending, false))
            return {LoopExit::Ended, record->modalResult};
        Ui().modal.push_back(&frame);
    }
    FrameScope scope(frame);
    for (;;) {
        if (Ended(frame))
            return {LoopExit::Ended, frame.result};
        if (!IsWindow(window))
            return {LoopExit::Destroyed, 0};
        MSG msg;
        switch (detail::NextMessage(msg, true, true)) {
        case Fetch::Message:
            if (!filter || !filter(msg))
                DispatchMessage(msg);
            break;
        case Fetch::Quit:
            PostQuitMessage(static_cast<int>(msg.wParam));
            return {LoopExit::Quit, 0};
        default:
            return {LoopExit::Starved, 0};
        }
    }
}

bool EndModalLoop(HWND window, INT_PTR result)
{
    std::lock_guard lock(Ui().mutex);
    detail::WindowRecord* record = Ui().Find(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    auto& modal = Ui().modal;
    const auto running = std::find_if(modal.rbegin(), modal.rend(),
                                      [window](const ModalFrame* f) { return f->window == window && !f->ended; });
    if (running != modal.rend()) {
        (*running)->ended = true;
        (*running)->result = result;
    } else {
        record->modalEndPending = true;
        record->modalResult = result;
    }
    return true;
}

bool SpinUntil(const std::function<bool()>& done, SpinLimits limits)
{
    const Millis deadline = CurrentClock().Now() + limits.timeout;
    for (std::size_t steps = 0;; ++steps) {
        if (done())
            return true;
        if (steps >= limits.steps)
            return false;
        MSG msg;
        switch (detail::NextMessage(msg, true, true, deadline)) {
        case Fetch::Message:
            DispatchMessage(msg);
            break;
        case Fetch::Quit:
            PostQuitMessage(static_cast<int>(msg.wParam));
            return done();
        default:
            return done();
        }
    }
}

}  // namespace qbwin
