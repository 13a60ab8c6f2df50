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

// The part of a request the pool drives. progress counts every byte moved either way
// (and each header line), so a wait can tell a stalled peer from a slow one.
struct Transfer {
    CURL* easy = nullptr;
    bool active = false;     // added to the multi handle
    bool connected = false;  // until then curl's connect timeout governs
    bool done = false;
    CURLcode result = CURLE_OK;
    std::uint64_t progress = 0;
};

class Pool {
public:
    Pool();

    // Starts the transfer from its beginning; throws when curl refuses it.
    void Start(Transfer& transfer);
    // Takes the transfer off the connection; a transfer not done closes its connection.
    void Stop(Transfer& transfer);

    // Drives every transfer of this pool until ready() holds or the transfer is done.
    // After `idle` without progress once connected, the transfer is stopped and done with
    // CURLE_OPERATION_TIMEDOUT.
    void RunUntil(Transfer& transfer, const std::function<bool()>& ready, std::chrono::milliseconds idle);

private:
    void CollectFinished();

    struct MultiDeleter {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    std::unique_ptr<CURLM, MultiDeleter> multi_;
};

}  // namespace qbwin::inet::detail
