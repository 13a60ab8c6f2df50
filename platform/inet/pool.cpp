#include "pool.h"

#include <algorithm>
#include <mutex>

#include "qbwin/inet.h"

namespace qbwin::inet::detail {

namespace {

using Clock = std::chrono::steady_clock;

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Counts one stretch of waiting against the transfer's answer bound and speed rule: the
// time left before either is reached, none (zero or less) when one was.
Clock::duration CountWaiting(Transfer& transfer, Clock::duration waited, Clock::time_point now)
{
    if (!transfer.connected)
        return Clock::duration::max();
    const Clock::duration left = transfer.AnswerLeft(now);
    const Limits& limits = transfer.limits;
    if (limits.lowSpeedTime.count() == 0)
        return left;
    if (!transfer.moving) {
        // A server preparing its answer is the idle limit's business, not the speed rule's.
        transfer.windowWaited = {};
        transfer.windowProgress = transfer.progress;
        return left;
    }
    transfer.windowWaited += waited;
    if (transfer.windowWaited >= limits.lowSpeedTime) {
        const double needed = static_cast<double>(limits.lowSpeedBytesPerSecond) *
                              std::chrono::duration<double>(limits.lowSpeedTime).count();
        if (static_cast<double>(transfer.progress - transfer.windowProgress) < needed)
            return Clock::duration::zero();
        transfer.windowWaited = {};
        transfer.windowProgress = transfer.progress;
    }
    return std::min(left, Clock::duration(limits.lowSpeedTime) - transfer.windowWaited);
}

}  // namespace

Pool::Pool()
{
    InitCurlOnce();
    multi_.reset(curl_multi_init());
    if (!multi_)
        throw InternetException(ERROR_NOT_ENOUGH_MEMORY);
}

void Pool::Start(Transfer& transfer)
{
    Stop(transfer);
    transfer.done = false;
    transfer.connected = false;
    transfer.result = CURLE_OK;
    transfer.moving = false;
    transfer.answering = false;
    transfer.windowWaited = {};
    transfer.windowProgress = transfer.progress;
    if (curl_multi_add_handle(multi_.get(), transfer.easy) != CURLM_OK)
        throw InternetException(ERROR_INTERNET_INTERNAL_ERROR);
    transfer.active = true;
}

void Pool::Stop(Transfer& transfer)
{
    if (!transfer.active)
        return;
    curl_multi_remove_handle(multi_.get(), transfer.easy);
    transfer.active = false;
}

void Pool::Expire(Transfer& transfer)
{
    Stop(transfer);
    transfer.done = true;
    transfer.result = CURLE_OPERATION_TIMEDOUT;
}

void Pool::CollectFinished()
{
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        char* owner = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
        if (auto* finished = reinterpret_cast<Transfer*>(owner)) {
            finished->done = true;
            finished->result = msg->data.result;
        }
    }
}

void Pool::RunUntil(Transfer& transfer, const std::function<bool()>& ready)
{
    Clock::time_point last = Clock::now();
    std::uint64_t seen = transfer.progress;
    Clock::duration idle{};
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi_.get(), &running) != CURLM_OK)
            throw InternetException(ERROR_INTERNET_INTERNAL_ERROR);
        CollectFinished();
        // Counted also when the wait is over, so the next call knows what this one spent.
        const Clock::time_point now = Clock::now();
        const Clock::duration waited = now - last;
        last = now;
        if (transfer.progress != seen || !transfer.connected) {
            seen = transfer.progress;
            idle = {};
        } else {
            idle += waited;
        }
        const Clock::duration left =
            std::min(Clock::duration(transfer.limits.idle) - idle, CountWaiting(transfer, waited, now));
        if (transfer.done || !transfer.active || ready())
            return;
        if (left <= Clock::duration::zero()) {
            Expire(transfer);
            return;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(std::clamp<long long>(wait, 1, 1000)), nullptr);
    }
}

}  // namespace qbwin::inet::detail
