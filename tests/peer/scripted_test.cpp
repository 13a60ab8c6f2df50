// Scripted faults as a client sees them, HTTPS, and stopping under load.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "sandbox_fixture.h"
#include "support/fresh_profile.h"

using namespace peertest;
using qbpeer::ScriptedBody;
using qbpeer::ScriptedResponse;

namespace {

using ScriptedTest = SandboxTest;

ScriptedResponse Script(int status, ScriptedBody body = ScriptedBody::Normal, int times = 1)
{
    ScriptedResponse script;
    script.status = status;
    script.body = body;
    script.times = times;
    return script;
}

std::string RawPost(const Endpoint& e, int port)
{
    const std::string body = Request(e);
    return RawExchange(port, "POST " + PathOf(e) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                 "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: " + ActionOf(e) +
                                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

}  // namespace

TEST_F(ScriptedTest, StatusAndBodyKindsReachTheClient)
{
    struct Case {
        const char* what;
        ScriptedResponse script;
        int status;
        std::string contentType;
        std::string bodyStart;
    };
    const std::string envelope = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
    const std::vector<Case> cases = {
        {"400 with the normal answer", Script(400), 400, "text/xml; charset=utf-8", envelope + "<ListTemplatesResponse"},
        {"404 as a web page", Script(404, ScriptedBody::Html), 404, "text/html", "<!DOCTYPE html>"},
        {"500 with a fault", Script(500, ScriptedBody::Fault), 500, "text/xml; charset=utf-8", envelope + "<s:Fault>"},
        {"500 without one", Script(500, ScriptedBody::Empty), 500, "text/xml; charset=utf-8", ""},
        {"200 empty", Script(0, ScriptedBody::Empty), 200, "text/xml; charset=utf-8", ""},
        {"200 HTML", Script(200, ScriptedBody::Html), 200, "text/html", "<!DOCTYPE html>"},
        {"wrong prefix", Script(0, ScriptedBody::WrongPrefix), 200, "text/xml; charset=utf-8",
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><ListTemplatesResponse"},
        {"ill-formed", Script(0, ScriptedBody::IllFormed), 200, "text/xml; charset=utf-8", envelope},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->Script(c.script);
        const httplib::Result result = Post(kListTemplates, Request(kListTemplates));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Content-Type"), c.contentType);
        EXPECT_EQ(result->body.substr(0, c.bodyStart.size()), c.bodyStart);
        if (c.bodyStart.empty()) {
            EXPECT_EQ(result->body, "");
        }
    }
    const httplib::Result illFormed = [&] {
        server_->Script(Script(0, ScriptedBody::IllFormed));
        return Post(kListTemplates, Request(kListTemplates));
    }();
    EXPECT_FALSE(pugi::xml_document().load_string(illFormed->body.c_str()));
    const httplib::Result fault = [&] {
        ScriptedResponse script = Script(500, ScriptedBody::Fault);
        script.text = "Service down for maintenance";
        server_->Script(script);
        return Post(kListTemplates, Request(kListTemplates));
    }();
    EXPECT_EQ(FaultString(fault->body), "Service down for maintenance");
    // The script is used up: the service answers normally again.
    EXPECT_EQ(Post(kListTemplates, Request(kListTemplates))->status, 200);
}

TEST_F(ScriptedTest, Status401OnceOrAlwaysAnd407)
{
    server_->Script(Script(401, ScriptedBody::Html));
    httplib::Result result = Post(kListTemplates, Request(kListTemplates));
    EXPECT_EQ(result->status, 401);
    EXPECT_EQ(result->get_header_value("WWW-Authenticate"), "Basic realm=\"Quillbrook\"");
    EXPECT_EQ(Post(kListTemplates, Request(kListTemplates))->status, 200);

    server_->Script(Script(401, ScriptedBody::Html, ScriptedResponse::kAlways));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Post(kListTemplates, Request(kListTemplates))->status, 401);
    server_->ClearScript();
    EXPECT_EQ(Post(kListTemplates, Request(kListTemplates))->status, 200);

    server_->Script(Script(407, ScriptedBody::Empty));
    result = Post(kListTemplates, Request(kListTemplates));
    EXPECT_EQ(result->status, 407);
    EXPECT_TRUE(result->has_header("Proxy-Authenticate"));
}

TEST_F(ScriptedTest, ScriptsApplyOnlyToTheirOperationInQueueOrder)
{
    ScriptedResponse parameters = Script(500, ScriptedBody::Fault);
    parameters.operation = "listparameters";
    server_->Script(parameters);
    server_->Script(Script(404, ScriptedBody::Html));
    server_->Script(Script(400));

    EXPECT_EQ(Post(kListTemplates, Request(kListTemplates))->status, 404);
    EXPECT_EQ(Post(kListParameters, Request(kListParameters, kUser, kContext, "T-1"))->status, 500);
    EXPECT_EQ(Post(kListParameters, Request(kListParameters, kUser, kContext, "T-1"))->status, 400);
    EXPECT_EQ(Post(kListParameters, Request(kListParameters, kUser, kContext, "T-1"))->status, 200);
}

TEST_F(ScriptedTest, BodiesOfAnExactSizeStayWellFormed)
{
    for (const std::size_t size : {4095u, 4096u, 4097u}) {
        SCOPED_TRACE(size);
        ScriptedResponse script;
        script.size = size;
        server_->Script(script);
        const httplib::Result result = Post(kListTemplates, Request(kListTemplates));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->body.size(), size);
        EXPECT_TRUE(result->body.ends_with("</s:Envelope>"));
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(result->body.c_str()));
        EXPECT_TRUE(document.child("s:Envelope").child("s:Body").child("ListTemplatesResponse"));
    }
}

TEST_F(ScriptedTest, ChunkedBodiesArriveWholeInChunks)
{
    ScriptedResponse script;
    script.chunked = true;
    script.size = 4097;
    server_->Script(script);
    const httplib::Result result = Post(kListTemplates, Request(kListTemplates));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(result->has_header("Content-Length"));
    EXPECT_EQ(result->body.size(), 4097u);

    server_->Script(script);
    const std::string raw = RawPost(kListTemplates, server_->Port());
    EXPECT_NE(raw.find("\r\n400\r\n"), std::string::npos) << "1024-byte chunks";
    EXPECT_TRUE(raw.ends_with("\r\n0\r\n\r\n"));
}

TEST_F(ScriptedTest, AResetDropsTheConnectionMidBody)
{
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        ScriptedResponse script;
        script.resetAfter = 100;
        script.chunked = chunked;
        script.size = 3000;
        server_->Script(script);
        const std::string raw = RawPost(kListTemplates, server_->Port());
        const auto head = raw.find("\r\n\r\n");
        ASSERT_NE(head, std::string::npos) << raw;
        if (!chunked) {
            EXPECT_NE(raw.find("Content-Length: 3000"), std::string::npos);
            EXPECT_EQ(raw.size() - head - 4, 100u);
        } else {
            EXPECT_FALSE(raw.ends_with("\r\n0\r\n\r\n"));
        }
        server_->Script(script);
        EXPECT_FALSE(Post(kListTemplates, Request(kListTemplates)));
        client_ = NewClient();
    }
}

TEST_F(ScriptedTest, AStallOutlastsTheClientTimeoutAndNotTheServer)
{
    ScriptedResponse stall;
    stall.delay = std::chrono::seconds(2);
    server_->Script(stall);
    client_->set_read_timeout(0, 300'000);
    const httplib::Result timedOut = Post(kListTemplates, Request(kListTemplates));
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(timedOut.error(), httplib::Error::Read);

    // A stall is answered normally once it is over.
    stall.delay = std::chrono::milliseconds(200);
    server_->Script(stall);
    client_ = NewClient();
    EXPECT_EQ(Post(kListTemplates, Request(kListTemplates))->status, 200);
}

TEST_F(ScriptedTest, StopEndsAStallThatWouldOutliveTheTest)
{
    ScriptedResponse stall;
    stall.delay = std::chrono::minutes(10);
    server_->Script(stall);
    auto pending = std::async(std::launch::async, [this] { return Post(kListTemplates, Request(kListTemplates)); });
    while (server_->Requests().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const auto started = std::chrono::steady_clock::now();
    server_->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    pending.get();
    server_->Stop();   // a second stop is harmless
}

TEST(SandboxServerTest, StartsAndStopsWithoutServingAndRefusesATakenPort)
{
    qbpeer::SandboxServer first(TestData());
    std::string error;
    ASSERT_TRUE(first.Start(error)) << error;
    EXPECT_FALSE(first.Start(error));

    qbpeer::ServerOptions options;
    options.port = first.Port();
    qbpeer::SandboxServer second(TestData(), options);
    EXPECT_FALSE(second.Start(error));
    EXPECT_NE(error.find(std::to_string(first.Port())), std::string::npos) << error;
    first.Stop();
}

TEST(SandboxTlsTest, ServesHttpsWithTheTestCertificate)
{
    qbpeer::ServerOptions options;
    options.tlsCert = qbtest::DataPath("peer/server.pem");
    options.tlsKey = qbtest::DataPath("peer/server.key");
    qbpeer::SandboxServer server(TestData(), options);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    EXPECT_EQ(server.BaseUrl().substr(0, 8), "https://");

    httplib::SSLClient client("127.0.0.1", server.Port());
    client.set_ca_cert_path(qbtest::DataPath("peer/ca.pem"));
    client.enable_server_certificate_verification(true);
    const httplib::Result result =
        client.Post(PathOf(kListTemplates), {{"SOAPAction", ActionOf(kListTemplates)}}, Request(kListTemplates),
                    "text/xml; charset=utf-8");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(server.Requests()[0].tls);

    // Plain HTTP to the TLS port gets nothing usable.
    httplib::Client plain("127.0.0.1", server.Port());
    plain.set_read_timeout(2, 0);
    EXPECT_FALSE(plain.Get("/"));
}

TEST(SandboxTlsTest, UnusableCertificateFilesAreReported)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {qbtest::DataPath("peer/missing.pem"), qbtest::DataPath("peer/server.key")},
        {qbtest::DataPath("peer/server.pem"), qbtest::DataPath("peer/ca.pem")},
        {qbtest::DataPath("peer/server.pem"), ""},
    };
    for (const auto& [cert, key] : cases) {
        SCOPED_TRACE(cert + " " + key);
        qbpeer::ServerOptions options;
        options.tlsCert = cert;
        options.tlsKey = key;
        qbpeer::SandboxServer server(TestData(), options);
        std::string error;
        EXPECT_FALSE(server.Start(error));
        EXPECT_FALSE(error.empty());
    }
}
