// One connection's transfers on one curl multi handle, whose connection cache lets the
// requests of that connection reuse one TCP connection. Transfers only move while a call
// waits here, so every wait is for one caller's block and is bounded.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace qbwin::inet::detail {

// What the waits of one transfer may not pass. The idle limit and the speed rule count only
// time a call spends waiting here, since a caller's own pauses between its calls are not the
// peer's doing; the answer bound is the whole time since the answer began.
struct Limits {
    std::chrono::milliseconds idle{60000};      // without progress, once connected
    std::chrono::milliseconds answer{0};        // from the answer's start to its end; 0 = no bound
    std::uint64_t lowSpeedBytesPerSecond = 0;   // fewer bytes a second than this ...
    std::chrono::milliseconds lowSpeedTime{0};  // ... over this much waiting is too slow; 0 = no rule
};

// The part of a request the pool drives. progress counts every byte moved either way
// (header lines when they are complete), so a wait can tell a stalled peer from a slow one.
struct Transfer {
    CURL* easy = nullptr;
    bool active = false;     // added to the multi handle
    bool connected = false;  // until then curl's connect timeout governs
    bool done = false;
    CURLcode result = CURLE_OK;
    std::uint64_t progress = 0;

    Limits limits;
    bool moving = false;  // bytes should flow (a body going out, an answer coming in)
    bool answering = false;
    std::chrono::steady_clock::time_point answerStart;  // once answering
    std::chrono::steady_clock::duration windowWaited{};  // of the speed rule's current window
    std::uint64_t windowProgress = 0;                    // progress when that window began

    // The request is out, or its answer began before that.
    void BeginAnswer()
    {
        if (answering)
            return;
        answering = true;
        answerStart = std::chrono::steady_clock::now();
    }
    // The time left for the answer to end (none when past it); unbounded without a bound.
    std::chrono::steady_clock::duration AnswerLeft(std::chrono::steady_clock::time_point now) const
    {
        if (!answering || limits.answer.count() == 0)
            return std::chrono::steady_clock::duration::max();
        return answerStart + limits.answer - now;
    }
};

class Pool {
public:
    Pool();

    // Starts the transfer from its beginning; throws when curl refuses it.
    void Start(Transfer& transfer);
    // Takes the transfer off the connection; a transfer not done closes its connection.
    void Stop(Transfer& transfer);
    // Stops the transfer, done with CURLE_OPERATION_TIMEDOUT.
    void Expire(Transfer& transfer);

    // Drives every transfer of this pool until ready() holds or the transfer is done. A
    // transfer that passes one of its limits is stopped and done with CURLE_OPERATION_TIMEDOUT.
    void RunUntil(Transfer& transfer, const std::function<bool()>& ready);

private:
    void CollectFinished();

    struct MultiDeleter {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    std::unique_ptr<CURLM, MultiDeleter> multi_;
};

}  // namespace qbwin::inet::detail
