#include "qbwin/clock.h"

#include <algorithm>

namespace qbwin {

namespace {

RealClock& ProcessClock()
{
    static RealClock clock;
    return clock;
}

std::atomic<Clock*>& Current()
{
    static std::atomic<Clock*> current{&ProcessClock()};
    return current;
}

}  // namespace

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

Millis RealClock::Now() const
{
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start_);
}

bool RealClock::Idle(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                     std::optional<Millis> timerDue, std::optional<Millis> deadline)
{
    std::optional<Millis> until = timerDue;
    if (deadline)
        until = until ? std::min(*until, *deadline) : *deadline;
    if (until)
        wake.wait_until(lock, start_ + *until);
    else
        wake.wait(lock);
    return true;
}

bool VirtualClock::Idle(std::unique_lock<std::mutex>&, std::condition_variable&,
                        std::optional<Millis> timerDue, std::optional<Millis> deadline)
{
    if (!timerDue || *timerDue > horizon_)
        return false;
    const Millis target = deadline ? std::min(*timerDue, *deadline) : *timerDue;
    Millis::rep now = now_.load();
    while (target.count() > now && !now_.compare_exchange_weak(now, target.count())) {
    }
    return true;
}

Clock& CurrentClock()
{
    return *Current().load();
}

ScopedClock::ScopedClock(Clock& clock) : previous_(Current().exchange(&clock)) {}

ScopedClock::~ScopedClock()
{
    Current().store(previous_);
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(CurrentClock().Now().count());
}

}  // namespace qbwin
