// Connections as clients use them: slow clients that must not hold up the others, many clients
// at once, one connection kept for every request of its client, and answers that end one.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "document_requests.h"
#include "support/fresh_profile.h"

using namespace peertest;
using namespace std::chrono_literals;

namespace {

using ConnectionTest = SandboxTest;

// Clients, each on its own connection, that send `prefix` at once and then one byte every
// `pace` (none when zero), as a slow link or a client that means harm would, until they are
// stopped or the server drops them.
class SlowClients {
public:
    SlowClients(int port, int count, std::string prefix, std::chrono::milliseconds pace) : pace_(pace)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = ConnectLoopback(port);
            if (fd >= 0 && ::send(fd, prefix.data(), prefix.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(prefix.size()))
                fds_.push_back(fd);
            else if (fd >= 0)
                ::close(fd);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~SlowClients()
    {
        stop_ = true;
        thread_.join();
        for (const int fd : fds_) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    std::size_t Connected() const { return fds_.size(); }

    // Whether the server closed every connection within `bound`.
    bool AllDropped(std::chrono::milliseconds bound) const
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (dropped_ < fds_.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return dropped_ == fds_.size();
    }

private:
    void Run()
    {
        auto next = std::chrono::steady_clock::now();
        while (!stop_ && dropped_ < fds_.size()) {
            const bool send = pace_.count() > 0 && std::chrono::steady_clock::now() >= next;
            for (int& fd : fds_) {
                if (fd >= 0 && (Closed(fd) || (send && ::send(fd, "a", 1, MSG_NOSIGNAL) != 1))) {
                    ::close(fd);
                    fd = -1;
                    ++dropped_;
                }
            }
            if (send)
                next += pace_;
            std::this_thread::sleep_for(5ms);
        }
    }
    // An answer is read and dropped; the end of the stream is the server closing.
    static bool Closed(int fd)
    {
        char buffer[4096];
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN);
    }

    const std::chrono::milliseconds pace_;
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> dropped_{0};
    std::thread thread_;
};

const std::string kSlowHead = "POST " + PathOf(kListTemplates) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";

std::string SubmitHead(std::size_t length)
{
    return "POST " + kSubmitPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n"
                                   "SOAPAction: " + SubmitAction(kSubmitWithFile) +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

std::size_t CountStatusLines(const std::string& raw)
{
    std::size_t count = 0;
    for (auto at = raw.find("HTTP/1.1 "); at != std::string::npos; at = raw.find("HTTP/1.1 ", at + 1))
        ++count;
    return count;
}

}  // namespace

TEST_F(ConnectionTest, ANormalRequestIsAnsweredWhileSlowClientsHoldConnections)
{
    const SlowClients slow(server_->Port(), 16, kSlowHead, 100ms);
    ASSERT_EQ(slow.Connected(), 16u);
    std::this_thread::sleep_for(300ms);   // long enough for the server to take every one up
    // Bounded so that a server held up by them fails the test instead of hanging it.
    client_->set_connection_timeout(5, 0);
    client_->set_read_timeout(5, 0);
    const httplib::Result result = Post(kListTemplates, Request(kListTemplates));
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
}

TEST_F(ConnectionTest, SlowOrSilentClientsAreDroppedAtTheirBound)
{
    struct Case {
        const char* what;
        bool tls;
        std::string prefix;
        std::chrono::milliseconds pace;
    };
    const std::vector<Case> cases = {
        {"silent", false, "", 0ms},
        {"silent before the TLS handshake", true, "", 0ms},
        {"a head a byte at a time", false, kSlowHead, 50ms},
        {"a body a byte at a time", false, SubmitHead(100'000) + "<s:Envelope", 50ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qbpeer::ServerOptions options;
        options.headTimeout = 300ms;
        options.bodyTimeout = 300ms;
        if (c.tls) {
            options.tlsCert = qbtest::DataPath("peer/server.pem");
            options.tlsKey = qbtest::DataPath("peer/server.key");
        }
        StartServer(options);
        const SlowClients slow(server_->Port(), 3, c.prefix, c.pace);
        ASSERT_EQ(slow.Connected(), 3u);
        EXPECT_TRUE(slow.AllDropped(10s));
        EXPECT_TRUE(std::filesystem::is_empty(server_->Documents().IncomingFolder()));
    }
}

TEST_F(ConnectionTest, TwoHundredClientsAtOnceAreAllServed)
{
    constexpr int kClients = 200;
    std::vector<std::future<int>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::async(std::launch::async, [this] {
            httplib::Client client(server_->BaseUrl());
            client.set_keep_alive(true);
            client.set_connection_timeout(10, 0);
            client.set_read_timeout(10, 0);
            int answered = 0;
            for (int request = 0; request < 2; ++request) {
                const httplib::Result result = client.Post(PathOf(kListTemplates), {{"SOAPAction", ActionOf(kListTemplates)}},
                                                           Request(kListTemplates), "text/xml; charset=utf-8");
                answered += result && result->status == 200;
            }
            return answered;
        }));
    }
    int answered = 0;
    for (auto& client : clients)
        answered += client.get();
    EXPECT_EQ(answered, 2 * kClients);
    std::set<int> ports;
    for (const qbpeer::RecordedRequest& request : server_->Requests())
        ports.insert(request.remotePort);
    EXPECT_EQ(ports.size(), static_cast<std::size_t>(kClients));
}

TEST_F(ConnectionTest, IdleConnectionsGiveWayWhenEveryThreadIsTaken)
{
    qbpeer::ServerOptions options;
    options.maxConnections = 4;
    StartServer(options);
    std::vector<std::unique_ptr<httplib::Client>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(NewClient());
        idle.back()->set_keep_alive(true);
        ASSERT_EQ(idle.back()->Get("/")->status, 404);
    }
    client_->set_connection_timeout(5, 0);
    client_->set_read_timeout(5, 0);
    const httplib::Result result = Post(kListTemplates, Request(kListTemplates));
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
}

TEST_F(ConnectionTest, OneConnectionCarriesEveryRequestOfItsClient)
{
    client_->set_keep_alive(true);
    for (int i = 0; i < 60; ++i) {
        const httplib::Result result = Post(kListTemplates, Request(kListTemplates));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        EXPECT_NE(result->get_header_value("Connection"), "close") << i;
    }
    const std::vector<qbpeer::RecordedRequest> requests = server_->Requests();
    ASSERT_EQ(requests.size(), 60u);
    for (const qbpeer::RecordedRequest& request : requests)
        EXPECT_EQ(request.remotePort, requests[0].remotePort);
}

TEST_F(ConnectionTest, TlsCarriesLargeBodiesBothWaysOnOneConnection)
{
    qbpeer::ServerOptions options;
    options.tlsCert = qbtest::DataPath("peer/server.pem");
    options.tlsKey = qbtest::DataPath("peer/server.key");
    StartServer(options);
    client_->set_ca_cert_path(qbtest::DataPath("peer/ca.pem"));
    client_->enable_server_certificate_verification(true);
    client_->set_keep_alive(true);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string pdf = "%PDF-1.4\n" + std::string(1u << 20, static_cast<char>('a' + i));
        Submission s;
        s.data = Base64Lines(pdf);
        const DocumentAnswer d = ParseSubmitAnswer(Post(kSubmitPath, SubmitWithFileRequest(s), SubmitAction(kSubmitWithFile)),
                                                   kSubmitWithFile);
        ASSERT_EQ(d.status, 200) << d.body;
        std::string error;
        ASSERT_TRUE(server_->Documents().SetStatus(d.id, "Completed", error)) << error;
        const httplib::Result copy = client_->Get("/documents/RetrievePdf.aspx?i=" + d.id + "&a=" + d.token);
        ASSERT_TRUE(copy) << httplib::to_string(copy.error());
        EXPECT_EQ(copy->status, 200);
        // The submitted file comes back whole inside the signed copy.
        EXPECT_NE(copy->body.find(pdf), std::string::npos);
        EXPECT_GT(copy->body.size(), pdf.size());
    }
    const std::vector<qbpeer::RecordedRequest> requests = server_->Requests();
    ASSERT_EQ(requests.size(), 6u);
    for (const qbpeer::RecordedRequest& request : requests)
        EXPECT_EQ(request.remotePort, requests[0].remotePort);
}

TEST_F(ConnectionTest, AnAnswerThatClosesEndsTheConnection)
{
    qbpeer::ServerOptions options;
    options.maxBodyBytes = 1000;
    StartServer(options);
    // The refused body follows its head, then a second request on the same connection: the
    // body must not be read as requests, nor the second one answered.
    const std::string next = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string raw = RawExchange(server_->Port(), SubmitHead(5000) + std::string(5000, 'x') + next);
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 413")) << raw.substr(0, 200);
    EXPECT_EQ(CountStatusLines(raw), 1u) << raw;
    EXPECT_EQ(server_->Requests().size(), 1u);
}

TEST_F(ConnectionTest, ABodyNoHandlerReadsIsPassedOverToTheNextRequest)
{
    const std::string body = Request(kListTemplates);
    const std::string next = "POST " + PathOf(kListTemplates) +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: text/xml\r\n"
                             "SOAPAction: " + ActionOf(kListTemplates) +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string get = "GET /Documents/RetrievePdf.aspx?i=x&a=y HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    struct Case {
        const char* what;
        std::string request;
        std::vector<std::string> answers;   // status lines, in order
    };
    const std::vector<Case> cases = {
        // As the service client fetches a signed copy: a GET with a body of two line feeds.
        {"a GET with a length", get + "Content-Length: 2\r\n\r\n\n\n", {"HTTP/1.1 404", "HTTP/1.1 200"}},
        {"a GET with a larger body", get + "Content-Length: 40000\r\n\r\n" + std::string(40000, '\n'),
         {"HTTP/1.1 404", "HTTP/1.1 200"}},
        // Its end cannot be found without reading its chunks: the connection ends instead.
        {"a chunked GET", get + "Transfer-Encoding: chunked\r\n\r\n2\r\n\n\n\r\n0\r\n\r\n", {"HTTP/1.1 404"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string raw = RawExchange(server_->Port(), c.request + next);
        ASSERT_EQ(CountStatusLines(raw), c.answers.size()) << raw;
        std::size_t at = 0;
        for (const std::string& answer : c.answers) {
            at = raw.find("HTTP/1.1 ", at);
            EXPECT_EQ(raw.compare(at, answer.size(), answer), 0) << raw.substr(at, 40);
            ++at;
        }
    }
}

TEST_F(ConnectionTest, AnOversizedHeadIsRefusedAndNotRecorded)
{
    std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 2000; ++i)
        head += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'f') + "\r\n";
    const std::string raw = RawExchange(server_->Port(), head + "\r\n");
    EXPECT_TRUE(raw.empty() || raw.starts_with("HTTP/1.1 400")) << raw.substr(0, 200);
    EXPECT_TRUE(server_->Requests().empty());
    EXPECT_EQ(Post(kListTemplates, Request(kListTemplates))->status, 200);
}
