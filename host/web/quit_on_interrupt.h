// Ends the UI thread's loop when the program is interrupted (SIGINT, SIGTERM): while it lives,
// those signals are taken by a thread of its own, which posts WM_QUIT. Make it on the UI
// thread before any other thread starts, as the threads made later inherit the blocked signals.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

namespace qbweb {

class QuitOnInterrupt {
public:
    QuitOnInterrupt();
    ~QuitOnInterrupt();
    QuitOnInterrupt(const QuitOnInterrupt&) = delete;
    QuitOnInterrupt& operator=(const QuitOnInterrupt&) = delete;

    // The signal that ended the loop, or 0.
    int Signal() const { return signal_; }

private:
    sigset_t previous_{};
    std::atomic<bool> stopping_{false};
    std::atomic<int> signal_{0};
    std::thread watcher_;
};

}  // namespace qbweb
