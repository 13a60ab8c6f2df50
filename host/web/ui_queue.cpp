#include "host/web/ui_queue.h"

#include <future>

namespace qbweb {

namespace {

constexpr qbwin::UINT kRunQueued = qbwin::WM_USER + 0x5701;

}  // namespace

struct UiQueue::Pending {
    std::function<nlohmann::json()> job;
    std::promise<nlohmann::json> answer;
};

UiQueue::UiQueue()
{
    window_ = qbwin::CreateWindow([this](qbwin::HWND self, qbwin::UINT message, qbwin::WPARAM wParam,
                                         qbwin::LPARAM lParam) -> qbwin::LRESULT {
        if (message != kRunQueued)
            return qbwin::DefWindowProc(self, message, wParam, lParam);
        RunQueued();
        return 0;
    });
}

UiQueue::~UiQueue()
{
    Close();
    qbwin::DestroyWindow(window_);
}

std::optional<nlohmann::json> UiQueue::Run(Job job, qbwin::Millis bound)
{
    auto pending = std::make_shared<Pending>();
    pending->job = std::move(job);
    std::future<nlohmann::json> answer = pending->answer.get_future();
    const Pending* queued = pending.get();
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return std::nullopt;
        queue_.push_back(std::move(pending));  // only the queue holds it, so Close breaks its promise
    }
    if (!qbwin::PostMessage(window_, kRunQueued, 0, 0))
        return std::nullopt;
    if (answer.wait_for(bound) != std::future_status::ready) {
        // A job its caller gave up on does not run late.
        std::lock_guard lock(mutex_);
        std::erase_if(queue_, [queued](const std::shared_ptr<Pending>& p) { return p.get() == queued; });
        return std::nullopt;
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {  // dropped by Close
        return std::nullopt;
    }
}

void UiQueue::Later(std::function<void()> action)
{
    auto pending = std::make_shared<Pending>();
    pending->job = [action = std::move(action)] {
        action();
        return nlohmann::json();
    };
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        queue_.push_back(std::move(pending));
    }
    qbwin::PostMessage(window_, kRunQueued, 0, 0);
}

void UiQueue::Close()
{
    std::deque<std::shared_ptr<Pending>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
    }
    // Each promise broken as it goes, so its waiter returns at once.
}

void UiQueue::RunQueued()
{
    // One job per message, so a job that opens a modal loop leaves the rest to that loop.
    std::shared_ptr<Pending> next;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty())
            return;
        next = std::move(queue_.front());
        queue_.pop_front();
    }
    nlohmann::json answer;
    try {
        answer = next->job();
    } catch (const std::exception& e) {
        answer = {{"ok", false}, {"failure", e.what()}};
    }
    next->answer.set_value(std::move(answer));
}

}  // namespace qbweb
