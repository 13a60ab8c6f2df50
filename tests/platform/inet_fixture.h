// What the HTTP tests share: a fresh profile whose platform settings a test writes, a direct
// session, and the platform error a call throws.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qbwin/inet.h"
#include "support/fresh_profile.h"

namespace inettest {

using qbwin::DWORD;
using namespace qbwin::inet;

// The flags the service exchange opens its requests with.
inline constexpr DWORD kExchangeFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_EXISTING_CONNECT |
                                        INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;
inline constexpr const char* kAgent = "QbTest/1.0";

class InetFixture : public qbtest::ProfileTest {
protected:
    // Platform settings for this test's profile.
    void Settings(const std::string& lines) { qbtest::WriteFile(profile_.path("platform.conf"), lines); }

    // The error the call threw, 0 when it threw none.
    static DWORD ErrorOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const InternetException& e) {
            return e.error();
        }
        return 0;
    }

    Session session_{kAgent, 1, INTERNET_OPEN_TYPE_DIRECT};
};

}  // namespace inettest
