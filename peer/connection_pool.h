// The threads that serve the sandbox's connections, one connection per thread for as long as it
// lives. Threads are made as connections arrive, up to a limit; past it a connection waits for
// a thread to come free, and Crowded() tells the idle keep-alive connections to give theirs up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace qbpeer {

class ConnectionPool final : public httplib::TaskQueue {
public:
    explicit ConnectionPool(std::size_t maxThreads);
    ~ConnectionPool() override;
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    void enqueue(std::function<void()> job) override;
    // Runs what is still queued (each job owns a socket that only it closes), then joins.
    void shutdown() override;

    // Every thread is taken and a connection waits for one.
    bool Crowded() const;

private:
    void Work();

    const std::size_t maxThreads_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool shutdown_ = false;
};

}  // namespace qbpeer
