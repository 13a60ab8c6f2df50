// Every test of this binary starts without a service session or a server left by the one
// before: operations made without a session still split their URL, and the host named there
// would be the next connection's.
#include <gtest/gtest.h>

#include "service/WebSvrAPI.h"

namespace {

class FreshServiceState final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        CloseWebService();
        g_strServerInUse.reset();
    }
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshServiceState);
    return true;
}();

}  // namespace
