// Tests of the service client against the sandbox peer, in-process on an ephemeral loopback
// port and reached through the platform's connect-to setting, so the client talks to the
// service host on its fixed port as it would in the field. Header-only: only the common
// tests link the peer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peer/sandbox_server.h"
#include "qbwin/clock.h"
#include "qbwin/inet.h"
#include "qbwin/window.h"
#include "service/Protocol.h"
#include "service/TemplateOps.h"
#include "service/WebSvrAPI.h"
#include "service/WebSvrOp.h"
#include "settings/Config.h"
#include "support/fresh_profile.h"
#include "support/scoped_env.h"

namespace svctest {

inline const char* const kUser = "ann \"the\" <a&b>";
inline const char* const kContext = "ctx-1";
inline const char* const kHost = "sandbox.quillbrook.test";
inline const char* const kTlsHost = "svc.quillbrook.test";  // named by tests/data/inet/server.pem
inline constexpr qbwin::UINT kStepMessage = qbwin::WM_USER + 100;

// One account that sees every template (its name needs escaping), one that sees only T-2.
inline std::string TestData()
{
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += std::string(i ? "," : "") + "{\"Name\":\"P" + std::to_string(i) + "\"}";
    return R"({
  "Accounts": [
    { "UserName": "ann \"the\" <a&b>", "ContextIdentifier": "ctx-1" },
    { "UserName": "bob", "ContextIdentifier": "ctx-2", "Templates": ["T-2"] }
  ],
  "Templates": [
    { "Id": "T-1", "Name": "Lease & Deposit", "Description": "Two signers", "Tag": "Legal",
      "CreationDate": "2011-03-04T05:06:07-05:00", "Accessibility": "Public", "Owner": "Legal",
      "ImmediatePresentment": "false", "PasswordRequired": "true", "DocumentTemplateType": "Upload",
      "Parameters": [
        { "Name": "Tenant", "Prompt": "Tenant's first name", "Tag": "Tenant.FirstName", "Required": true,
          "ValidationMessage": "Say who" },
        { "Name": "Term", "Prompt": "Term", "Required": "TRUE", "DefaultValue": "1 year", "Regex": "1 year|2 years" },
        { "Name": "Note", "Tag": "Email_Text" }
      ] },
    { "Id": "T-2", "Name": "Receipt", "Description": "One signer" },
    { "Id": "T-150", "Name": "Many", "Parameters": [)" +
           many + R"(] }
  ]
})";
}

// A scripted answer to the next request(s) of the operation (empty: any request).
inline qbpeer::ScriptedResponse Answer(int status, qbpeer::ScriptedBody body, int times = 1, std::string text = {},
                                       std::string operation = {})
{
    qbpeer::ScriptedResponse r;
    r.operation = std::move(operation);
    r.status = status;
    r.body = body;
    r.times = times;
    r.text = std::move(text);
    return r;
}

// What a stepped run went through: the steps in the order the window ran them.
struct SteppedRun {
    std::vector<int> steps;
    int result = -1;
};

// Runs the operation as the callers do: each posted step message arms a one-shot 25 ms timer
// (id 1) whose tick runs the step, on virtual time. A 0 result or step 5 ends the run.
inline SteppedRun RunStepped(CWebSvrOp& op)
{
    qbwin::VirtualClock clock;
    qbwin::ScopedClock scoped(clock);
    SteppedRun run;
    bool done = false;
    int pending = 0;
    const qbwin::HWND window =
        qbwin::CreateWindow([&](qbwin::HWND self, qbwin::UINT message, qbwin::WPARAM wParam, qbwin::LPARAM lParam) {
            if (message == kStepMessage) {
                pending = static_cast<int>(wParam);
                qbwin::SetTimerOnce(self, 1, 25);
                return qbwin::LRESULT{0};
            }
            if (message == qbwin::WM_TIMER && wParam == 1 && !done) {
                run.steps.push_back(pending);
                run.result = op.RunStep(pending, self, kStepMessage);
                done = run.result == 0 || pending >= 5;
                return qbwin::LRESULT{0};
            }
            return qbwin::DefWindowProc(self, message, wParam, lParam);
        });
    qbwin::PostMessage(window, kStepMessage, 0, 0);
    EXPECT_TRUE(qbwin::SpinUntil([&] { return done; }, {100000, std::chrono::hours(1)}));
    qbwin::DestroyWindow(window);
    op.CloseRequest();
    return run;
}

inline int RunOneCall(CWebSvrOp& op)
{
    return op.RunStep(0);
}

// A fresh profile, a started peer and the client's settings pointed at it (plain HTTP on port
// 80 unless StartTls is used). Every test leaves the process-wide session closed.
class ServiceTest : public qbtest::ProfileTest {
protected:
    void SetUp() override { Start({}); }

    void TearDown() override
    {
        g_pProtocol.reset();
        CloseWebService();
        g_strServerInUse.reset();  // an operation made without a session leaves its host behind
        qbwin::inet::SetCredentialPrompt(nullptr);
        if (server_)
            server_->Stop();
    }

    void Start(qbpeer::ServerOptions options, const std::string& host = kHost)
    {
        if (server_)
            server_->Stop();
        std::string error;
        qbpeer::SandboxData data = qbpeer::SandboxData::FromJson(TestData(), error);
        ASSERT_EQ(error, "");
        const bool tls = !options.tlsCert.empty();
        server_ = std::make_unique<qbpeer::SandboxServer>(std::move(data), std::move(options));
        ASSERT_TRUE(server_->Start(error)) << error;
        const char* port = tls ? ":443:127.0.0.1:" : ":80:127.0.0.1:";
        connectTo_.reset();
        connectTo_ = std::make_unique<qbtest::ScopedEnv>("QB_CONNECT_TO", host + port + std::to_string(server_->Port()));
        CConfig config;
        config.SetString("Host", host);
        config.SetDword("SSL", tls ? 1 : 0);
        g_strHost = host;
    }

    void StartTls(const std::string& host = kTlsHost)
    {
        caFile_ = std::make_unique<qbtest::ScopedEnv>("QB_CA_FILE", qbtest::DataPath("inet/ca.pem"));
        qbpeer::ServerOptions options;
        options.tlsCert = qbtest::DataPath("inet/server.pem");
        options.tlsKey = qbtest::DataPath("inet/server.key");
        Start(std::move(options), host);
    }

    static std::string Url(std::string_view path)
    {
        std::string url;
        EXPECT_EQ(CConfig().GetServiceUrl(url, path), qbwin::S_OK);
        return url;
    }

    // Opens the session as the logon does, for an operation at that path.
    static std::string Open(std::string_view path)
    {
        const std::string url = Url(path);
        EXPECT_EQ(OpenWebService(url), qbwin::S_OK);
        return url;
    }

    static std::unique_ptr<OpListTemplates> ListTemplates(const char* user = kUser, const char* context = kContext)
    {
        auto op = std::make_unique<OpListTemplates>(Open(kListTemplatesPath));
        op->m_Credentials.UserName = user;
        op->m_Credentials.ContextIdentifier = context;
        return op;
    }

    void Script(qbpeer::ScriptedResponse response) { server_->Script(std::move(response)); }
    std::vector<qbpeer::RecordedRequest> Requests() const { return server_->Requests(); }

    std::unique_ptr<qbpeer::SandboxServer> server_;
    std::unique_ptr<qbtest::ScopedEnv> connectTo_;
    std::unique_ptr<qbtest::ScopedEnv> caFile_;
};

}  // namespace svctest
