// The clock behind timers and the message loop. Real time is the steady clock; the loop
// sleeps on it until the next timer is due or a message is posted. Virtual time is for
// tests: it moves only when told to, or when an idle loop jumps straight to the next
// timer's due time, so a 25 ms step costs no real time; a loop that has nothing left to
// wait for returns instead of blocking.
//
// Times are milliseconds since the clock's own start. Switch clocks only while no timer
// is set: due times are kept on the clock that was current when the timer was set.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "qbwin/errors.h"

namespace qbwin {

using Millis = std::chrono::milliseconds;

class Clock {
public:
    virtual ~Clock() = default;

    virtual Millis Now() const = 0;

    // Called by the message loop, holding `lock`, when its queue is empty. Returns once
    // `timerDue` or `deadline` (either may be absent) is reached, or when `wake` is
    // notified; the loop then looks again. False means nothing can ever arrive, so the
    // loop should stop waiting.
    virtual bool Idle(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                      std::optional<Millis> timerDue, std::optional<Millis> deadline) = 0;
};

class RealClock final : public Clock {
public:
    RealClock();
    Millis Now() const override;
    bool Idle(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
              std::optional<Millis> timerDue, std::optional<Millis> deadline) override;

private:
    std::chrono::steady_clock::time_point start_;
};

class VirtualClock final : public Clock {
public:
    // An idle loop never jumps past `horizon`: past it nothing is due any more, so a
    // repeating timer that nobody kills cannot keep a test running for ever.
    explicit VirtualClock(Millis horizon = std::chrono::hours(1)) : horizon_(horizon) {}

    Millis Now() const override { return Millis(now_.load()); }
    // Moves time forward without running anything; timers that became due fire at the
    // loop's next look.
    void Advance(Millis by) { now_ += by.count(); }

    // Never waits: with a timer due it jumps there (or to the deadline, if sooner); with
    // none it reports that nothing can arrive. Posts from other threads are not awaited.
    bool Idle(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
              std::optional<Millis> timerDue, std::optional<Millis> deadline) override;

private:
    std::atomic<Millis::rep> now_{0};
    Millis horizon_;
};

// The clock in use: a process-wide real clock unless a ScopedClock is active.
Clock& CurrentClock();

// Makes `clock` current for its lifetime, then restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// Milliseconds on the current clock, wrapping as the platform's tick count does.
DWORD GetTickCount();

}  // namespace qbwin
