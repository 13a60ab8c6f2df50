#include "peer/connection_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace qbpeer {

ConnectionPool::ConnectionPool(std::size_t maxThreads) : maxThreads_(std::max<std::size_t>(maxThreads, 1))
{
}

ConnectionPool::~ConnectionPool()
{
    shutdown();
}

void ConnectionPool::enqueue(std::function<void()> job)
{
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (jobs_.size() > idle_ && threads_.size() < maxThreads_) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread to be had now: the job waits for a busy one, or runs here when none exists.
            if (threads_.empty()) {
                std::function<void()> only = std::move(jobs_.back());
                jobs_.pop_back();
                lock.unlock();
                only();
                return;
            }
        }
    }
    ready_.notify_one();
}

void ConnectionPool::shutdown()
{
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
}

bool ConnectionPool::Crowded() const
{
    std::lock_guard lock(mutex_);
    return threads_.size() >= maxThreads_ && jobs_.size() > idle_;
}

void ConnectionPool::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
        --idle_;
        if (jobs_.empty())
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace qbpeer
