#include "pool.h"

#include <algorithm>
#include <mutex>

#include "qbwin/inet.h"

namespace qbwin::inet::detail {

namespace {

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

void Pool::RunUntil(Transfer& transfer, const std::function<bool()>& ready, std::chrono::milliseconds idle)
{
    using Clock = std::chrono::steady_clock;
    std::uint64_t seen = transfer.progress;
    Clock::time_point deadline = Clock::now() + idle;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi_.get(), &running) != CURLM_OK)
            throw InternetException(ERROR_INTERNET_INTERNAL_ERROR);
        CollectFinished();
        if (transfer.done || !transfer.active || ready())
            return;
        const Clock::time_point now = Clock::now();
        if (transfer.progress != seen || !transfer.connected) {
            seen = transfer.progress;
            deadline = now + idle;
        }
        if (now >= deadline) {
            Stop(transfer);
            transfer.done = true;
            transfer.result = CURLE_OPERATION_TIMEDOUT;
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(std::clamp<long long>(left, 1, 1000)), nullptr);
    }
}

}  // namespace qbwin::inet::detail
