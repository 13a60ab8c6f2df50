#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/service_peer.h"

namespace {

using qbpeer::ScriptedBody;
using qbpeer::ScriptedResponse;
using svctest::ServiceTest;

using Exchange = ServiceTest;

struct Expect {
    int result;
    qbwin::HRESULT status;
    const char* error;
};

struct StatusCase {
    const char* name;
    std::vector<ScriptedResponse> script;
    Expect expect;
};

using svctest::Answer;

const std::vector<StatusCase>& StatusCases()
{
    static const std::vector<StatusCase> cases = {
        {"normal", {}, {1, qbwin::S_OK, ""}},
        {"fault", {Answer(0, ScriptedBody::Fault, 1, "Told to fail")}, {0, qbwin::E_FAIL, "Told to fail"}},
        {"not found", {Answer(404, ScriptedBody::Html)}, {0, kStatusHttpRefused, ""}},
        {"unavailable", {Answer(503, ScriptedBody::Html)}, {0, kStatusHttpRefused, ""}},
        {"401 then 200", {Answer(401, ScriptedBody::Html)}, {1, qbwin::S_OK, ""}},
        {"401 twice", {Answer(401, ScriptedBody::Html, 2)}, {0, kStatusHttpRefused, ""}},
        {"html at 200", {Answer(200, ScriptedBody::Html)}, {0, qbwin::E_FAIL, ""}},
        {"empty at 200", {Answer(200, ScriptedBody::Empty)}, {0, qbwin::E_FAIL, ""}},
        {"empty at 500", {Answer(500, ScriptedBody::Empty)}, {0, qbwin::E_FAIL, ""}},
        {"ill-formed", {Answer(0, ScriptedBody::IllFormed)}, {0, qbwin::E_FAIL, ""}},
        {"wrong prefix", {Answer(0, ScriptedBody::WrongPrefix)}, {0, qbwin::E_FAIL, "Malformed SOAP"}},
        // An envelope without a fault is parsed whatever the accepted status.
        {"400 envelope", {Answer(400, ScriptedBody::Normal)}, {1, qbwin::S_OK, ""}},
        {"500 envelope", {Answer(500, ScriptedBody::Normal)}, {1, qbwin::S_OK, ""}},
    };
    return cases;
}

void ExpectOutcome(const CWebSvrOp& op, int result, const Expect& expect, const std::string& where)
{
    EXPECT_EQ(result, expect.result) << where;
    EXPECT_EQ(op.m_hrStatus, expect.status) << where;
    EXPECT_EQ(op.m_strError, expect.error) << where;
}

TEST_F(Exchange, StatusTableInBothForms)
{
    for (const StatusCase& c : StatusCases()) {
        for (const bool stepped : {false, true}) {
            const std::string where = std::string(c.name) + (stepped ? " (stepped)" : " (one call)");
            server_->ClearRequests();
            for (const ScriptedResponse& r : c.script)
                Script(r);
            auto op = ListTemplates();
            int result = 0;
            if (stepped) {
                const svctest::SteppedRun run = svctest::RunStepped(*op);
                result = run.result;
                if (c.expect.result) {
                    EXPECT_EQ(run.steps.back(), 5) << where;
                }
            } else {
                result = svctest::RunOneCall(*op);
            }
            ExpectOutcome(*op, result, c.expect, where);
            EXPECT_EQ(op->m_Templates.size(), c.expect.result ? 3u : 0u) << where;
            if (std::string(c.name) == "fault") {
                EXPECT_EQ(op->m_strFaultCode, "s:Server") << where;
            }
            if (std::string(c.name) == "wrong prefix") {
                EXPECT_EQ(op->m_strFaultCode, "Malformed SOAP") << where;
            }
            const auto requests = Requests();
            ASSERT_FALSE(requests.empty()) << where;
            for (const auto& request : requests)
                EXPECT_EQ(request.body, op->m_strRequest) << where;  // a retry sends the same bytes
            server_->ClearScript();
        }
    }
}

TEST_F(Exchange, StepsOfOneExchange)
{
    auto op = ListTemplates();
    const svctest::SteppedRun run = svctest::RunStepped(*op);
    EXPECT_EQ(run.result, 1);
    // One piece of response (the answer is far below 4096 bytes), then the read of 0 bytes.
    EXPECT_EQ(run.steps, (std::vector<int>{0, 1, 2, 3, 4, 4, 5}));
    EXPECT_EQ(op->m_nBytesReceived, op->m_strResponse.size());
    EXPECT_EQ(op->RunStep(5, {}, 0), 1);
    EXPECT_EQ(op->RunStep(9, {}, 0), 1);
}

TEST_F(Exchange, ResponsePiecesAroundTheReadSize)
{
    struct Case {
        std::size_t size;
        bool chunked;
    };
    const Case cases[] = {{4095, false}, {4096, false}, {4097, false}, {8192, false}, {8192, true}, {12289, true}};
    for (const Case& c : cases) {
        for (const bool stepped : {false, true}) {
            const std::string where = std::to_string(c.size) + (c.chunked ? " chunked" : "") + (stepped ? " stepped" : "");
            ScriptedResponse r;
            r.size = c.size;
            r.chunked = c.chunked;
            Script(r);
            auto op = ListTemplates();
            int result = 0;
            if (stepped) {
                const svctest::SteppedRun run = svctest::RunStepped(*op);
                result = run.result;
                const auto reads = std::count(run.steps.begin(), run.steps.end(), 4);
                EXPECT_GE(reads, static_cast<long>((c.size + 4095) / 4096 + 1)) << where;
            } else {
                result = svctest::RunOneCall(*op);
            }
            EXPECT_EQ(result, 1) << where;
            EXPECT_EQ(op->m_nBytesReceived, c.size) << where;
            EXPECT_EQ(op->m_strResponse.size(), c.size) << where;
            EXPECT_TRUE(op->m_strResponse.ends_with("</s:Envelope>")) << where;
            EXPECT_EQ(op->m_Templates.size(), 3u) << where;
        }
    }
}

TEST_F(Exchange, AnEmptyAnswerEndsTheReceiveAtOnce)
{
    Script(Answer(200, ScriptedBody::Empty));
    auto op = ListTemplates();
    const svctest::SteppedRun run = svctest::RunStepped(*op);
    EXPECT_EQ(run.steps, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(op->m_hrStatus, qbwin::E_FAIL);
    EXPECT_EQ(op->m_nBytesReceived, 0u);
}

TEST_F(Exchange, TwoOperationsShareOneConnection)
{
    auto first = ListTemplates();
    ASSERT_EQ(svctest::RunOneCall(*first), 1);
    auto second = ListTemplates();
    ASSERT_EQ(svctest::RunStepped(*second).result, 1);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].remotePort, requests[1].remotePort);
    EXPECT_FALSE(requests[0].tls);
}

TEST_F(Exchange, ProxyCredentialsAreAskedOnceAndTheRequestSentAgain)
{
    std::vector<qbwin::inet::CredentialRequest> asked;
    qbwin::inet::SetCredentialPrompt([&](const qbwin::inet::CredentialRequest& request) {
        asked.push_back(request);
        return std::optional<qbwin::inet::Credentials>(qbwin::inet::Credentials{"proxy-user", "proxy-secret"});
    });
    Script(Answer(407, ScriptedBody::Html));
    auto op = ListTemplates();
    EXPECT_EQ(svctest::RunOneCall(*op), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].proxy);
    EXPECT_EQ(asked[0].realm, "Quillbrook");
    EXPECT_EQ(Requests().size(), 2u);

    // A refusing dialog still sends the request again; a second 407 is then refused.
    asked.clear();
    qbwin::inet::SetCredentialPrompt(nullptr);
    Script(Answer(407, ScriptedBody::Html, 2));
    auto refused = ListTemplates();
    EXPECT_EQ(svctest::RunStepped(*refused).result, 0);
    EXPECT_EQ(refused->m_hrStatus, kStatusHttpRefused);
}

TEST_F(Exchange, TransportFailures)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"refused connection", [this] { server_->Stop(); }},
        {"certificate for another host", [this] { StartTls(svctest::kHost); }},
        {"stall past the receive timeout",
         [this] {
             ScriptedResponse r;
             r.delay = std::chrono::seconds(5);
             Script(r);
         }},
        {"connection dropped mid-body",
         [this] {
             ScriptedResponse r;
             r.size = 9000;
             r.resetAfter = 5000;
             Script(r);
         }},
    };
    const qbtest::ScopedEnv timeout("QB_RECEIVE_TIMEOUT_MS", "300");
    for (const Case& c : cases) {
        for (const bool stepped : {false, true}) {
            const std::string where = std::string(c.name) + (stepped ? " (stepped)" : "");
            Start({});
            c.arrange();
            auto op = ListTemplates();
            const int result = stepped ? svctest::RunStepped(*op).result : svctest::RunOneCall(*op);
            EXPECT_EQ(result, 0) << where;
            EXPECT_EQ(op->m_hrStatus, kStatusConnectionFailed) << where;
            EXPECT_EQ(op->m_strError, kConnectionFailedText) << where;
            op.reset();
            CloseWebService();
        }
    }
}

TEST_F(Exchange, HttpsWhenThePortIs443)
{
    StartTls();
    auto op = ListTemplates();
    ASSERT_EQ(svctest::RunStepped(*op).result, 1) << op->m_strError;
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].tls);
}

TEST_F(Exchange, AnAnswerPastTheMemoryCapFailsCleanly)
{
    const qbtest::ScopedEnv cap("QB_MAX_RESPONSE_BYTES", "4096");
    ScriptedResponse r;
    r.size = 4097;
    Script(r);
    auto op = ListTemplates();
    EXPECT_EQ(svctest::RunOneCall(*op), 0);
    EXPECT_EQ(op->m_hrStatus, qbwin::E_OUTOFMEMORY);
    EXPECT_TRUE(op->m_Templates.empty());
}

TEST_F(Exchange, ARunFromStepZeroStartsWithACleanStatus)
{
    Script(Answer(0, ScriptedBody::Fault, 1, "Try again"));
    auto op = ListTemplates();
    ASSERT_EQ(svctest::RunStepped(*op).result, 0);
    EXPECT_EQ(op->m_strError, "Try again");

    ASSERT_EQ(svctest::RunStepped(*op).result, 1);
    EXPECT_EQ(op->m_hrStatus, qbwin::S_OK);
    EXPECT_EQ(op->m_strError, "");
    EXPECT_EQ(op->m_strFaultCode, "");
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, requests[1].body);  // built again, not appended to
    EXPECT_EQ(requests[0].Header("SOAPAction"), requests[1].Header("SOAPAction"));
}

TEST_F(Exchange, AStepWithoutAConnectionFails)
{
    auto op = ListTemplates();
    CloseWebService();
    EXPECT_EQ(svctest::RunOneCall(*op), 0);
    EXPECT_EQ(op->m_hrStatus, qbwin::E_FAIL);
    EXPECT_EQ(op->RunStep(3, {}, 0), 0);
}

}  // namespace
