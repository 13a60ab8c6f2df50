// The Test button against the sandbox: the typed account on the chosen server, its outcome
// in the status field, and the host put back whatever happens.
#include "options_fixture.h"

#include "support/service_peer.h"

namespace optionstest {
namespace {

using qbpeer::ScriptedBody;
using svctest::Answer;

class ConnectionTest : public OptionsTest {
protected:
    void SetUp() override
    {
        OptionsTest::SetUp();
        std::string error;
        qbpeer::SandboxData data = qbpeer::SandboxData::FromJson(svctest::TestData(), error);
        ASSERT_EQ(error, "");
        server_ = std::make_unique<qbpeer::SandboxServer>(std::move(data), qbpeer::ServerOptions{});
        ASSERT_TRUE(server_->Start(error)) << error;
        // The sandbox host reaches the peer; nothing listens for the production host.
        connectTo_ = std::make_unique<qbtest::ScopedEnv>(
            "QB_CONNECT_TO", std::string(kSandboxHost) + ":80:127.0.0.1:" + std::to_string(server_->Port()) + "," +
                                 kProductionHost + ":80:127.0.0.1:1");
        CConfig config;
        config.SetDword("SSL", 0);
        config.SetString("Host", "before.quillbrook.test");
        g_strHost = "before.quillbrook.test";
    }
    void TearDown() override
    {
        qbwin::inet::SetCredentialPrompt(nullptr);
        OptionsTest::TearDown();
        server_->Stop();
    }

    // The account typed, the server chosen, Test pressed; what the status field shows.
    std::string RunTest(const std::string& user, const std::string& context, const std::string& server = "sandbox")
    {
        Paste(IDC_USERNAME, user);
        Paste(IDC_CONTEXTID, context);
        if (TextOf(IDC_SERVER) != server)
            ChooseServer(server);
        ClickOn(IDC_TEST);
        return TextOf(IDC_TESTSTATUS);
    }
    void ExpectHostPutBack()
    {
        EXPECT_EQ(Stored("Host"), "before.quillbrook.test");
        EXPECT_EQ(g_strHost, "before.quillbrook.test");
    }

    std::unique_ptr<qbpeer::SandboxServer> server_;
    std::unique_ptr<qbtest::ScopedEnv> connectTo_;
};

TEST_F(ConnectionTest, TheOutcomeShowsAndTheHostIsPutBackOnEveryPath)
{
    struct Case {
        const char* what;
        std::optional<qbpeer::ScriptedResponse> answer;
        std::string context;
        std::string server;
        const char* shown;
    };
    const Case cases[] = {
        {"valid", std::nullopt, svctest::kContext, "sandbox", "... valid!"},
        {"refused", std::nullopt, "wrong", "sandbox", "... invalid!"},
        {"a SOAP fault", Answer(500, ScriptedBody::Fault, 1, "Service down"), svctest::kContext, "sandbox",
         "... invalid!"},
        {"404", Answer(404, ScriptedBody::Html), svctest::kContext, "sandbox", "... invalid!"},
        {"an empty 200", Answer(200, ScriptedBody::Empty), svctest::kContext, "sandbox", "... invalid!"},
        {"unreachable", std::nullopt, svctest::kContext, "production", "... invalid!"},
    };
    OpenOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->ClearScript();
        server_->ClearRequests();
        if (c.answer)
            server_->Script(*c.answer);
        EXPECT_EQ(RunTest(svctest::kUser, c.context, c.server), c.shown);
        ExpectHostPutBack();
        EXPECT_EQ(server_->Requests().size(), c.server == "sandbox" ? 1u : 0u);
        EXPECT_TRUE(Read(IDC_TEST).enabled);
        EXPECT_TRUE(IsWindowEnabled(Dialog()));
    }
    EXPECT_EQ(Stored("Server"), "<absent>") << "the test stores no account";
    CCredentials none;
    EXPECT_NE(CConfig().GetCredentials(none), S_OK);
}

TEST_F(ConnectionTest, TheAccountIsSentAsTypedAndNothingElseChanges)
{
    OpenOptions();
    const int changesBefore = dialog_->StatusChanges(0);
    EXPECT_EQ(RunTest("bob ", "ctx-2"), "... invalid!") << "the blank is sent";
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("UserName=\"bob \""), std::string::npos) << requests[0].body;
    EXPECT_EQ(RunTest("bob", "ctx-2"), "... valid!");
    EXPECT_EQ(dialog_->StatusChanges(0) - changesBefore, 4) << "the typing only";
    ClickOn(IDCANCEL);
    ExpectHostPutBack();
}

TEST_F(ConnectionTest, ASecondTestReplacesTheFirstsSession)
{
    OpenOptions();
    EXPECT_EQ(RunTest(svctest::kUser, svctest::kContext), "... valid!");
    const CProtocol* first = g_pProtocol.get();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(g_pWebSvrAPI, nullptr) << "the session outlives the test";
    EXPECT_EQ(RunTest(svctest::kUser, svctest::kContext), "... valid!");
    EXPECT_NE(g_pProtocol.get(), nullptr);
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].remotePort, requests[1].remotePort) << "the first session was closed";
}

TEST_F(ConnectionTest, AClickDuringARunningTestIsIgnored)
{
    OpenOptions();
    int asked = 0;
    qbwin::inet::SetCredentialPrompt([&](const qbwin::inet::CredentialRequest&) {
        // A dialog of the exchange is open: its loop delivers what a person does meanwhile.
        ++asked;
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page().m_hWnd, IDC_TEST)));
        EXPECT_FALSE(IsWindowEnabled(Dialog())) << "OK and Apply cannot write Host meanwhile";
        EXPECT_FALSE(Click(Dialog(), IDOK).ok);
        SendMessage(Page().m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_TEST, BN_CLICKED),
                    HandleToLParam(GetDlgItem(Page().m_hWnd, IDC_TEST)));
        EXPECT_EQ(Page().OnTestClicked(), S_FALSE);
        EXPECT_EQ(Stored("Host"), kSandboxHost) << "the test's own host while it runs";
        return std::optional<qbwin::inet::Credentials>();
    });
    // The proxy asks for credentials; the request is sent again without and refused again.
    server_->Script(Answer(407, ScriptedBody::Html, 2));
    EXPECT_EQ(RunTest(svctest::kUser, svctest::kContext), "... invalid!");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(server_->Requests().size(), 2u) << "no second exchange started";
    ExpectHostPutBack();
    EXPECT_TRUE(Read(IDC_TEST).enabled);
    EXPECT_TRUE(IsWindowEnabled(Dialog()));
    EXPECT_NE(Dialog(), HWND{});
}

}  // namespace
}  // namespace optionstest
