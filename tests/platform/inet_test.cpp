#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "inet_fixture.h"

using namespace qbwin::inet;
using namespace inettest;

namespace {

// What the server saw of the last request.
struct Seen {
    std::string method, target, body;
    httplib::Headers headers;
    int remotePort = -1;

    std::string Header(const std::string& name) const
    {
        const auto it = headers.find(name);
        return it == headers.end() ? "<none>" : it->second;
    }
};

// A latch that a handler waits on and the test (or the teardown) opens.
class Gate {
public:
    void Open()
    {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool Wait(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// An in-process server on an ephemeral loopback port.
class TestServer {
public:
    explicit TestServer(bool tls = false)
    {
        if (tls)
            server_ = std::make_unique<httplib::SSLServer>(qbtest::DataPath("inet/server.pem").c_str(),
                                                           qbtest::DataPath("inet/server.key").c_str());
        else
            server_ = std::make_unique<httplib::Server>();
        server_->set_tcp_nodelay(true);
        // Recorded before the response goes out, so the client never sees a stale record.
        server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            const std::lock_guard lock(mutex_);
            seen_ = Seen{req.method, req.target, req.body, req.headers, req.remote_port};
        });
    }
    ~TestServer()
    {
        gate.Open();
        server_->stop();
        if (thread_.joinable())
            thread_.join();
    }

    httplib::Server& operator*() { return *server_; }
    httplib::Server* operator->() { return server_.get(); }

    int Start()
    {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return port_;
    }
    int port() const { return port_; }
    Seen seen()
    {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

    Gate gate;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    Seen seen_;
};

// A loopback port with nothing listening on it.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

std::string Pattern(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

class InetTest : public InetFixture {
protected:
    void SetUp() override
    {
        server_->Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server_->Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/xml"); });
        server_->Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(Pattern(std::stoul(req.matches[1])), "application/octet-stream");
        });
        server_->Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            if (res.status == 302)
                res.set_header("Location", "/hello");
            res.set_content("status body", "text/plain");
        });
        server_.Start();
    }

    std::unique_ptr<Connection> Connect(int port, const char* host = "127.0.0.1")
    {
        return session_.GetHttpConnection(host, static_cast<INTERNET_PORT>(port));
    }

    static std::unique_ptr<Request> Open(Connection& c, const char* verb, const char* path, DWORD flags = kExchangeFlags)
    {
        return c.OpenRequest(verb, path, {}, 1, {"text/xml"}, "HTTP/1.1", flags);
    }

    // Sends a GET and returns the status and the whole body.
    std::pair<DWORD, std::string> Fetch(Connection& c, const char* path, DWORD flags = kExchangeFlags)
    {
        auto request = Open(c, "GET", path, flags);
        request->SendRequest();
        DWORD status = 0;
        EXPECT_TRUE(request->QueryInfoStatusCode(status));
        return {status, ReadResponse(*request)};
    }

    // Answers the credential dialog with `given`; returns what the dialog asked for.
    static CredentialRequest AnswerDialog(Request& r, const Credentials& given)
    {
        CredentialRequest asked;
        SetCredentialPrompt([&](const CredentialRequest& req) {
            asked = req;
            return std::optional<Credentials>(given);
        });
        EXPECT_EQ(InternetErrorDlg(r, ERROR_INTERNET_INCORRECT_PASSWORD,
                                   FLAGS_ERROR_UI_FLAGS_GENERATE_DATA | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS),
                  ERROR_INTERNET_FORCE_RETRY);
        SetCredentialPrompt(nullptr);
        return asked;
    }

    TestServer server_;
};

TEST_F(InetTest, GetAndPostFromMemory)
{
    auto c = Connect(server_.port());
    EXPECT_EQ(Fetch(*c, "/hello"), std::make_pair(DWORD{200}, std::string("hello")));
    Seen get = server_.seen();
    EXPECT_EQ(get.Header("User-Agent"), kAgent);
    EXPECT_EQ(get.Header("Accept"), "text/xml");
    EXPECT_EQ(get.Header("Content-Type"), "<none>");

    const std::string body = "<s:Envelope>\xC3\xA9</s:Envelope>";
    auto post = Open(*c, "POST", "/echo?x=1");
    post->AddRequestHeaders("Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"urn:op\"\r\n");
    post->SendRequest({}, body);
    DWORD status = 0;
    ASSERT_TRUE(post->QueryInfoStatusCode(status));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(post->QueryResponseHeader("content-type"), "text/xml");
    EXPECT_EQ(ReadResponse(*post), body);
    const Seen seen = server_.seen();
    EXPECT_EQ(seen.target, "/echo?x=1");
    EXPECT_EQ(seen.Header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(seen.Header("SOAPAction"), "\"urn:op\"");
    EXPECT_EQ(seen.Header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(seen.Header("Expect"), "<none>");
    EXPECT_EQ(seen.Header("Transfer-Encoding"), "<none>");
}

TEST_F(InetTest, HeadersFollowTheAddRules)
{
    auto c = Connect(server_.port());
    auto r = Open(*c, "GET", "/hello");
    EXPECT_EQ(r->AddRequestHeaders("X-A: 1\r\n"), 0);
    EXPECT_EQ(r->AddRequestHeaders("X-A: 2\r\nX-B: 3\r\n", HTTP_ADDREQ_FLAG_ADD_IF_NEW),
              static_cast<qbwin::LONG>(ERROR_HTTP_HEADER_ALREADY_EXISTS));
    EXPECT_EQ(r->AddRequestHeaders("X-C: c", HTTP_ADDREQ_FLAG_REPLACE), static_cast<qbwin::LONG>(ERROR_HTTP_HEADER_NOT_FOUND));
    EXPECT_EQ(r->AddRequestHeaders("X-B: 4", HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA), 0);
    // A line that could end the header early, or is no header at all, is refused.
    for (const char* bad : {"X-D: a\rb", "no colon", ": empty name", "X D: space"})
        EXPECT_EQ(r->AddRequestHeaders(bad, HTTP_ADDREQ_FLAG_ADD), static_cast<qbwin::LONG>(ERROR_HTTP_INVALID_HEADER)) << bad;
    // Headers given to the send replace ones of the same name.
    r->SendRequest("X-E: 5\r\nX-A: 6\r\n");
    const Seen seen = server_.seen();
    EXPECT_EQ(seen.Header("X-A"), "6");
    EXPECT_EQ(seen.Header("X-B"), "3, 4");
    EXPECT_EQ(seen.Header("X-C"), "<none>");
    EXPECT_EQ(seen.Header("X-D"), "<none>");
    EXPECT_EQ(seen.Header("X-E"), "5");
}

TEST_F(InetTest, UploadIsWrittenBlockByBlockWithItsLength)
{
    auto c = Connect(server_.port());
    for (const std::size_t size : {0ul, 1ul, 4095ul, 4096ul, 100000ul}) {
        const std::string body = Pattern(size);
        auto r = Open(*c, "POST", "/echo");
        r->AddRequestHeaders("Content-Type: text/xml; charset=utf-8\r\n");
        r->SendRequestEx(size);
        for (std::size_t at = 0; at < size; at += 4095)
            r->Write(body.data() + at, std::min<std::size_t>(4095, size - at));
        r->EndRequest();
        DWORD status = 0;
        ASSERT_TRUE(r->QueryInfoStatusCode(status));
        EXPECT_EQ(status, 200u);
        EXPECT_EQ(ReadResponse(*r), body) << size;
        const Seen seen = server_.seen();
        EXPECT_EQ(seen.Header("Content-Length"), std::to_string(size));
        EXPECT_EQ(seen.Header("Transfer-Encoding"), "<none>");
        EXPECT_EQ(seen.Header("Expect"), "<none>");
    }
}

TEST_F(InetTest, UploadOfTheWrongLengthFails)
{
    auto c = Connect(server_.port());
    auto longer = Open(*c, "POST", "/echo");
    longer->SendRequestEx(3);
    longer->Write("ab", 2);
    EXPECT_EQ(ErrorOf([&] { longer->Write("cd", 2); }), static_cast<DWORD>(qbwin::ERROR_INVALID_PARAMETER));

    auto shorter = Open(*c, "POST", "/echo");
    shorter->SendRequestEx(10);
    shorter->Write("abc", 3);
    EXPECT_EQ(ErrorOf([&] { shorter->EndRequest(); }), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    DWORD status = 0;
    EXPECT_FALSE(shorter->QueryInfoStatusCode(status));
}

TEST_F(InetTest, StatusCodesAreReturnedAndRedirectsNotFollowed)
{
    auto c = Connect(server_.port());
    for (const DWORD code : {200u, 302u, 400u, 401u, 404u, 500u}) {
        auto r = Open(*c, "GET", ("/status/" + std::to_string(code)).c_str());
        r->SendRequest();
        DWORD status = 0;
        ASSERT_TRUE(r->QueryInfoStatusCode(status));
        EXPECT_EQ(status, code);
        EXPECT_EQ(ReadResponse(*r), "status body") << code;
        if (code == 302) {
            EXPECT_EQ(r->QueryResponseHeader("Location"), "/hello");
        }
        EXPECT_EQ(server_.seen().target, "/status/" + std::to_string(code));
    }
}

TEST_F(InetTest, ResponseIsReadInBlocks)
{
    server_->Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
            const std::string body = Pattern(10000);
            for (std::size_t at = 0; at < body.size(); at += 3000)
                sink.write(body.data() + at, std::min<std::size_t>(3000, body.size() - at));
            sink.done();
            return true;
        });
    });
    auto c = Connect(server_.port());
    for (const char* path : {"/bytes/0", "/bytes/4095", "/bytes/4096", "/bytes/4097", "/bytes/8192", "/bytes/300000", "/chunked"}) {
        auto r = Open(*c, "GET", path);
        r->SendRequest();
        std::string body;
        char buffer[4096];
        while (const std::size_t n = r->Read(buffer, sizeof buffer)) {
            ASSERT_LE(n, sizeof buffer);
            body.append(buffer, n);
        }
        EXPECT_EQ(r->Read(buffer, sizeof buffer), 0u) << "the end stays the end";
        const std::string_view p(path);
        EXPECT_EQ(body, Pattern(p == "/chunked" ? 10000 : std::stoul(std::string(p.substr(7))))) << path;
    }
}

TEST_F(InetTest, ReadReturnsWhatHasArrivedWithoutWaitingForMore)
{
    server_->Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
            sink.write("first", 5);
            server_.gate.Wait(std::chrono::seconds(10));
            sink.write("second", 6);
            sink.done();
            return true;
        });
    });
    Settings("receive_timeout_ms = 5000\n");
    auto c = Connect(server_.port());
    auto r = Open(*c, "GET", "/slow");
    r->SendRequest();
    char buffer[4096];
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(r->Read(buffer, sizeof buffer), 5u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(std::string(buffer, 5), "first");
    server_.gate.Open();
    EXPECT_EQ(ReadResponse(*r), "second");
}

TEST_F(InetTest, RequestsOfOneConnectionShareItsTcpConnection)
{
    auto c = Connect(server_.port());
    EXPECT_EQ(Fetch(*c, "/hello").first, 200u);
    const int first = server_.seen().remotePort;
    EXPECT_EQ(Fetch(*c, "/bytes/5000").first, 200u);
    EXPECT_EQ(server_.seen().remotePort, first);
}

TEST_F(InetTest, TlsIsVerifiedAgainstTheConfiguredCa)
{
    TestServer tls(true);
    tls->Get("/secure", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    const int port = tls.Start();
    auto c = Connect(port, "localhost");

    // Unknown issuer: the test CA is not one of the system's.
    EXPECT_EQ(ErrorOf([&] { Fetch(*c, "/secure", kExchangeFlags | INTERNET_FLAG_SECURE); }), ERROR_INTERNET_INVALID_CA);
    // A plain request to a TLS port gets no valid answer.
    EXPECT_NE(ErrorOf([&] { Fetch(*c, "/secure"); }), 0u);

    Settings("ca_file = " + qbtest::DataPath("inet/ca.pem") + "\n");
    EXPECT_EQ(Fetch(*c, "/secure", kExchangeFlags | INTERNET_FLAG_SECURE), std::make_pair(DWORD{200}, std::string("secret")));

    // The certificate does not name this host.
    Settings("ca_file = " + qbtest::DataPath("inet/ca.pem") + "\nconnect_to = other.quillbrook.test:443:127.0.0.1:" +
             std::to_string(port) + "\n");
    auto other = Connect(443, "other.quillbrook.test");
    EXPECT_EQ(ErrorOf([&] { Fetch(*other, "/secure", kExchangeFlags | INTERNET_FLAG_SECURE); }),
              ERROR_INTERNET_SEC_CERT_CN_INVALID);

    Settings("ca_file = /nonexistent/ca.pem\n");
    EXPECT_EQ(ErrorOf([&] { Fetch(*c, "/secure", kExchangeFlags | INTERNET_FLAG_SECURE); }),
              ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
}

TEST_F(InetTest, ConnectToSendsTheFixedPortsToTheServer)
{
    TestServer tls(true);
    tls->Get("/secure", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    const int tlsPort = tls.Start();
    Settings("ca_file = " + qbtest::DataPath("inet/ca.pem") + "\nconnect_to = svc.quillbrook.test:443:127.0.0.1:" +
             std::to_string(tlsPort) + ", svc.quillbrook.test:80:127.0.0.1:" + std::to_string(server_.port()) + "\n");

    auto secure = Connect(INTERNET_DEFAULT_HTTPS_PORT, "svc.quillbrook.test");
    EXPECT_EQ(Fetch(*secure, "/secure", kExchangeFlags | INTERNET_FLAG_SECURE).second, "secret");
    EXPECT_EQ(tls.seen().Header("Host"), "svc.quillbrook.test");

    auto plain = Connect(INTERNET_DEFAULT_HTTP_PORT, "svc.quillbrook.test");
    EXPECT_EQ(Fetch(*plain, "/hello").second, "hello");
    EXPECT_EQ(server_.seen().Header("Host"), "svc.quillbrook.test");
}

TEST_F(InetTest, TransportFailuresThrow)
{
    Settings("connect_timeout_ms = 2000\n");
    auto refused = Connect(ClosedPort());
    EXPECT_EQ(ErrorOf([&] { Fetch(*refused, "/hello"); }), ERROR_INTERNET_CANNOT_CONNECT);

    // A port in the server name is not a host name.
    auto bad = session_.GetHttpConnection("127.0.0.1:8443", 443);
    EXPECT_EQ(ErrorOf([&] { Open(*bad, "GET", "/"); }), ERROR_INTERNET_NAME_NOT_RESOLVED);
}

TEST_F(InetTest, StalledServerTimesOut)
{
    server_->Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
        server_.gate.Wait(std::chrono::seconds(10));
        res.set_content("late", "text/plain");
    });
    server_->Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
            sink.write("part", 4);
            server_.gate.Wait(std::chrono::seconds(10));
            sink.done();
            return true;
        });
    });
    Settings("receive_timeout_ms = 300\n");
    auto c = Connect(server_.port());
    for (const bool inBody : {false, true}) {
        auto r = Open(*c, "GET", inBody ? "/stall-body" : "/stall");
        const auto started = std::chrono::steady_clock::now();
        const DWORD error = ErrorOf([&] {
            r->SendRequest();
            char buffer[4096];
            EXPECT_EQ(r->Read(buffer, sizeof buffer), 4u);
            r->Read(buffer, sizeof buffer);
        });
        EXPECT_EQ(error, ERROR_INTERNET_TIMEOUT) << inBody;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        // The broken transfer stays broken.
        char buffer[16];
        EXPECT_EQ(ErrorOf([&] { r->Read(buffer, sizeof buffer); }), ERROR_INTERNET_TIMEOUT);
    }
}

TEST_F(InetTest, ResponseInMemoryIsCapped)
{
    Settings("max_response_bytes = 5000\n");
    EXPECT_EQ(MaxResponseBytes(), 5000u);
    auto c = Connect(server_.port());
    EXPECT_EQ(Fetch(*c, "/bytes/5000").second.size(), 5000u);
    EXPECT_EQ(ErrorOf([&] { Fetch(*c, "/bytes/5001"); }), static_cast<DWORD>(qbwin::ERROR_NOT_ENOUGH_MEMORY));

    // Block-by-block reads (into a file) are not capped.
    auto r = Open(*c, "GET", "/bytes/20000");
    r->SendRequest();
    std::size_t total = 0;
    char buffer[4096];
    while (const std::size_t n = r->Read(buffer, sizeof buffer))
        total += n;
    EXPECT_EQ(total, 20000u);

    Settings("max_response_bytes = lots\n");
    EXPECT_EQ(MaxResponseBytes(), 16u << 20);
}

TEST_F(InetTest, UnauthorizedRequestIsSentAgainWithCredentials)
{
    server_->Post("/auth", [](const httplib::Request& req, httplib::Response& res) {
        // "u:p" in Basic.
        res.status = req.get_header_value("Authorization") == "Basic dTpw" ? 200 : 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"svc\"");
        res.set_content(req.body, "text/xml");
    });
    auto c = Connect(server_.port());
    auto r = Open(*c, "POST", "/auth");
    DWORD status = 0;
    r->SendRequest("Content-Type: text/xml\r\n", "<x/>");
    ASSERT_TRUE(r->QueryInfoStatusCode(status));
    EXPECT_EQ(status, 401u);

    // Empty credentials send none: the answer stays 401.
    r->SetOption(INTERNET_OPTION_USERNAME, "");
    r->SetOption(INTERNET_OPTION_PASSWORD, "");
    r->SendRequest("Content-Type: text/xml\r\n", "<x/>");
    ASSERT_TRUE(r->QueryInfoStatusCode(status));
    EXPECT_EQ(status, 401u);

    EXPECT_EQ(InternetErrorDlg(*r, ERROR_INTERNET_INCORRECT_PASSWORD, FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS), static_cast<DWORD>(qbwin::ERROR_CANCELLED));
    const CredentialRequest asked = AnswerDialog(*r, {"u", "p"});
    EXPECT_FALSE(asked.proxy);
    EXPECT_EQ(asked.realm, "svc");
    r->SendRequest("Content-Type: text/xml\r\n", "<x/>");
    ASSERT_TRUE(r->QueryInfoStatusCode(status));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(ReadResponse(*r), "<x/>");
    EXPECT_EQ(server_.seen().Header("Content-Type"), "text/xml");
}

TEST_F(InetTest, ProxyAuthenticationGoesThroughTheDialogHook)
{
    TestServer proxy;
    proxy->Get(".*", [](const httplib::Request& req, httplib::Response& res) {
        // "pu:pp" in Basic.
        if (req.get_header_value("Proxy-Authorization") != "Basic cHU6cHA=") {
            res.status = 407;
            res.set_header("Proxy-Authenticate", "Basic realm=\"corp\"");
            return;
        }
        res.set_content("via proxy", "text/plain");
    });
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.Start());
    // The system's sessions take the proxy from the platform settings.
    Settings("proxy = " + address + "\n");
    Session configured(kAgent, 1, INTERNET_OPEN_TYPE_PRECONFIG);
    auto viaSetting = configured.GetHttpConnection("svc.quillbrook.test", 80);
    EXPECT_EQ(Fetch(*viaSetting, "/doc").first, 407u);

    Session named(kAgent, 1, INTERNET_OPEN_TYPE_PROXY, address, "<local>;*.example");
    auto c = named.GetHttpConnection("svc.quillbrook.test", 80);
    auto r = Open(*c, "GET", "/doc");
    r->SendRequest();
    DWORD status = 0;
    ASSERT_TRUE(r->QueryInfoStatusCode(status));
    EXPECT_EQ(status, 407u);

    const CredentialRequest asked = AnswerDialog(*r, {"pu", "pp"});
    EXPECT_TRUE(asked.proxy);
    EXPECT_EQ(asked.realm, "corp");
    r->SendRequest();
    ASSERT_TRUE(r->QueryInfoStatusCode(status));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(ReadResponse(*r), "via proxy");
    EXPECT_EQ(proxy.seen().target, "http://svc.quillbrook.test/doc");
}

TEST_F(InetTest, CallsOutOfOrderOrOnClosedHandlesFail)
{
    auto c = Connect(server_.port());
    auto r = Open(*c, "GET", "/hello");
    char buffer[16];
    DWORD status = 0;
    EXPECT_FALSE(r->QueryInfoStatusCode(status));
    EXPECT_EQ(ErrorOf([&] { r->Read(buffer, sizeof buffer); }), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    EXPECT_EQ(ErrorOf([&] { r->Write("x", 1); }), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    EXPECT_EQ(ErrorOf([&] { r->EndRequest(); }), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    EXPECT_EQ(r->SetOption(12345, "x"), static_cast<qbwin::LONG>(ERROR_INTERNET_INVALID_OPTION));
    r->SendRequest();
    r->Close();
    EXPECT_EQ(ErrorOf([&] { r->Read(buffer, sizeof buffer); }), static_cast<DWORD>(qbwin::ERROR_INVALID_HANDLE));
    EXPECT_EQ(ErrorOf([&] { r->SendRequest(); }), static_cast<DWORD>(qbwin::ERROR_INVALID_HANDLE));

    // A request outlives its connection and session; new requests cannot be opened.
    auto open = Open(*c, "GET", "/hello");
    c->Close();
    EXPECT_EQ(ErrorOf([&] { Open(*c, "GET", "/hello"); }), static_cast<DWORD>(qbwin::ERROR_INVALID_HANDLE));
    open->SendRequest();
    EXPECT_EQ(ReadResponse(*open), "hello");
    session_.Close();
    EXPECT_EQ(ErrorOf([&] { session_.GetHttpConnection("127.0.0.1", 80); }), static_cast<DWORD>(qbwin::ERROR_INVALID_HANDLE));
}

TEST_F(InetTest, StatusCallbackSeesSendAndReceive)
{
    struct Recording : Session {
        using Session::Session;
        std::vector<std::pair<DWORD, DWORD>> events;
        void OnStatusCallback(DWORD_PTR context, DWORD status, const void* info, DWORD length) override
        {
            EXPECT_EQ(context, 7u);
            ASSERT_EQ(length, sizeof(DWORD));
            events.emplace_back(status, *static_cast<const DWORD*>(info));
        }
    } session(kAgent, 1, INTERNET_OPEN_TYPE_DIRECT);
    auto c = session.GetHttpConnection("127.0.0.1", static_cast<INTERNET_PORT>(server_.port()));
    auto r = c->OpenRequest("GET", "/hello", {}, 7, {}, "HTTP/1.1", kExchangeFlags);
    r->SendRequest();
    EXPECT_TRUE(session.events.empty()) << "nothing before the callback is enabled";
    session.EnableStatusCallback();
    r->SendRequest();
    ReadResponse(*r);
    EXPECT_EQ(server_.seen().Header("Accept"), "<none>");
    const std::vector<std::pair<DWORD, DWORD>> expected = {
        {INTERNET_STATUS_SENDING_REQUEST, 0}, {INTERNET_STATUS_REQUEST_SENT, 0}, {INTERNET_STATUS_RESPONSE_RECEIVED, 5}};
    EXPECT_EQ(session.events, expected);
}

TEST(InternetException, CarriesTheErrorAndThePlatformText)
{
    const InternetException e(ERROR_INTERNET_CANNOT_CONNECT, 1);
    EXPECT_EQ(e.error(), ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(e.context(), 1u);
    EXPECT_STREQ(e.what(), InternetErrorMessage(ERROR_INTERNET_CANNOT_CONNECT).c_str());
    EXPECT_FALSE(InternetErrorMessage(99999).empty());
}

}  // namespace
