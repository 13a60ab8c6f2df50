// Work handed to the UI thread from another one. The UI is single-threaded: a server thread
// never touches a window. It queues a job and posts a message to the queue's own window; the
// UI thread runs the job when its message loop (the main one or a dialog's nested one) comes
// to that message, and the waiting thread gets the answer or gives up after its bound.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "qbwin/window.h"

namespace qbweb {

class UiQueue {
public:
    using Job = std::function<nlohmann::json()>;

    // UI thread.
    UiQueue();
    ~UiQueue();
    UiQueue(const UiQueue&) = delete;
    UiQueue& operator=(const UiQueue&) = delete;

    // Any thread: the job's answer, or nothing when the UI thread did not take it within the
    // bound (busy in a long step) or the queue is closed.
    std::optional<nlohmann::json> Run(Job job, qbwin::Millis bound);
    // UI thread: runs the action from the loop later, as a person's input would arrive, so
    // that a modal loop it opens does not hold up the caller.
    void Later(std::function<void()> action);
    // Any thread: refuses new jobs and lets every waiter go at once.
    void Close();

private:
    struct Pending;

    void RunQueued();

    qbwin::HWND window_{};
    std::mutex mutex_;
    std::deque<std::shared_ptr<Pending>> queue_;
    bool closed_ = false;
};

}  // namespace qbweb
