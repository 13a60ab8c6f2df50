#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qbwin/msgbox.h"
#include "service/Protocol.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"
#include "support/fresh_profile.h"

namespace {

class SessionTest : public qbtest::ProfileTest {
protected:
    void TearDown() override
    {
        g_pProtocol.reset();
        CloseWebService();
    }
};

TEST(ServiceUrlSplit, HostAndObjectPath)
{
    struct Case {
        const char* url;
        const char* host;
        const char* object;
    };
    const Case cases[] = {
        {"https://svc.example.test/a/b.svc/Op/text?x=1&y=2", "svc.example.test", "/a/b.svc/Op/text?x=1&y=2"},
        {"https://svc.example.test", "", "svc.example.test"},
        {"svc.example.test/path/more", "svc.example.test", "/path/more"},
        {"http://host:8080/p", "host:8080", "/p"},  // the port stays part of the host
        {"https://h//double", "h", "//double"},
    };
    for (const Case& c : cases) {
        SplitServiceUrl(c.url);
        EXPECT_EQ(g_strUrlHost, c.host) << c.url;
        EXPECT_EQ(g_strUrlObject, c.object) << c.url;
        ASSERT_TRUE(g_strServerInUse) << c.url;
        EXPECT_EQ(*g_strServerInUse, c.host) << c.url;
    }
    SplitServiceUrl(std::nullopt);
    EXPECT_EQ(g_strUrlHost, "h");
    g_strServerInUse.reset();
}

TEST_F(SessionTest, OpeningTwiceKeepsOneHolderAndOneConnection)
{
    ASSERT_EQ(OpenWebService("https://one.test/a"), qbwin::S_OK);
    CWebSvrAPI* holder = g_pWebSvrAPI.get();
    qbwin::inet::Connection* connection = g_pHttpConnection.get();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(holder->m_strUserAgent, "Parchmentia/1.2");
    EXPECT_EQ(holder->m_pSession->userAgent(), "Parchmentia/1.2");

    ASSERT_EQ(OpenWebService("https://two.test/b"), qbwin::S_OK);
    EXPECT_EQ(g_pWebSvrAPI.get(), holder);
    EXPECT_EQ(g_pHttpConnection.get(), connection);
    EXPECT_EQ(holder->m_strOpUrl, "https://two.test/b");

    CloseWebService();
    EXPECT_FALSE(g_pWebSvrAPI);
    EXPECT_FALSE(g_pHttpConnection);
    EXPECT_FALSE(g_strServerInUse);
}

TEST_F(SessionTest, PortComesFromTheSslSetting)
{
    ASSERT_EQ(OpenWebService("u"), qbwin::S_OK);
    EXPECT_EQ(g_pHttpConnection->port(), 443);  // SSL absent
    CloseWebService();

    CConfig().SetDword("SSL", 0);
    ASSERT_EQ(OpenWebService("u"), qbwin::S_OK);
    EXPECT_EQ(g_pHttpConnection->port(), 80);
}

TEST_F(SessionTest, AfterADisconnectTheConnectionGoesToTheHostSetting)
{
    g_strHost = "configured.test";
    SplitServiceUrl("https://operation.test/x");
    ASSERT_EQ(OpenWebService("u"), qbwin::S_OK);
    EXPECT_EQ(g_pHttpConnection->server(), "operation.test");
    CloseWebService();

    ASSERT_EQ(OpenWebService("u"), qbwin::S_OK);
    EXPECT_EQ(g_pHttpConnection->server(), "configured.test");
    g_strHost = QB_SANDBOX_HOST;
}

TEST_F(SessionTest, ConfiguredServiceNeedsTheLogonObject)
{
    EXPECT_EQ(OpenConfiguredService(), qbwin::E_INVALIDARG);
    EXPECT_FALSE(g_pWebSvrAPI);

    g_pProtocol = std::make_unique<CProtocol>();
    ASSERT_EQ(OpenConfiguredService(), qbwin::S_OK);
    ASSERT_TRUE(g_pWebSvrAPI);
    EXPECT_EQ(g_pWebSvrAPI->m_bConnected, 1);
    std::string url;
    CConfig().GetServiceUrl(url);
    EXPECT_EQ(g_pWebSvrAPI->m_strOpUrl, url);

    // Deleting the logon object closes the session.
    g_pProtocol.reset();
    EXPECT_FALSE(g_pWebSvrAPI);
}

TEST_F(SessionTest, AConnectionFailureIsShownAndLeavesTheHolderUnconnected)
{
    ASSERT_EQ(OpenWebService("u"), qbwin::S_OK);
    DisconnectService();
    g_pWebSvrAPI->m_pSession = std::make_unique<CWebSvrSession>("Parchmentia/1.2");
    g_pWebSvrAPI->m_pSession->Close();

    std::vector<std::string> shown;
    qbwin::MessageBoxHook hook([&](const qbwin::MessageBoxInfo& box) {
        shown.push_back(box.text);
        qbwin::PressMessageBoxButton(box.window, qbwin::IDOK);
    });
    EXPECT_EQ(OpenWebService("u"), qbwin::E_FAIL);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], qbwin::inet::InternetErrorMessage(qbwin::ERROR_INVALID_HANDLE));
    ASSERT_TRUE(g_pWebSvrAPI);
    EXPECT_EQ(g_pWebSvrAPI->m_bConnected, 0);
}

}  // namespace

// The process-wide values go in reverse order at exit; an open holder must still find its
// connection then.
TEST_F(SessionTest, ExitingWithTheSessionOpenIsClean)
{
    EXPECT_EXIT(
        {
            OpenWebService("https://one.test/a");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
