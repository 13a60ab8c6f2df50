// What the requests of a session share with it. Requests may outlive their session (a
// caller closes an open request late), so they hold this, not the session.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "pool.h"
#include "qbwin/inet.h"

namespace qbwin::inet::detail {

struct SessionState {
    std::string userAgent;
    DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    std::string proxy;
    std::string proxyBypass;  // curl's list: comma separated
    Session* owner = nullptr;  // null once the session is gone
    bool statusCallback = false;
    bool closed = false;

    void Notify(DWORD_PTR context, DWORD status, DWORD bytes) const;
};

// The platform settings a request is opened with.
struct RequestSettings {
    std::chrono::milliseconds connectTimeout{30000};
    Limits limits;  // the receive timeout and the speed rule; a caller adds the answer bound
    std::string caFile;
    std::vector<std::string> connectTo;
    std::string proxy;
    std::string noProxy;

    static RequestSettings Read();
};

}  // namespace qbwin::inet::detail
