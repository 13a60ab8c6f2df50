#include "sandbox_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <pugixml.hpp>

namespace peertest {

qbpeer::SandboxData TestData()
{
    std::string error;
    qbpeer::SandboxData data = qbpeer::SandboxData::FromJson(kData, error);
    EXPECT_EQ(error, "");
    return data;
}

int ConnectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string RawExchange(int port, const std::string& request, bool endRequest)
{
    const int fd = ConnectLoopback(port);
    std::string response;
    if (fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        if (endRequest)
            ::shutdown(fd, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            response.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (fd >= 0)
        ::close(fd);
    return response;
}

void SandboxTest::StartServer(qbpeer::ServerOptions options)
{
    if (server_)
        server_->Stop();
    server_ = std::make_unique<qbpeer::SandboxServer>(TestData(), std::move(options));
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    ASSERT_GT(server_->Port(), 0);
    client_ = NewClient();
}

std::unique_ptr<httplib::Client> SandboxTest::NewClient() const
{
    auto client = std::make_unique<httplib::Client>(server_->BaseUrl());
    client->set_read_timeout(10, 0);
    client->set_tcp_nodelay(true);   // as the service client's library does: a request is two writes
    return client;
}

httplib::Headers SandboxTest::AdminHeaders() const
{
    return {{"Authorization", "Bearer " + server_->AdminToken()}};
}

httplib::Result SandboxTest::Post(const Endpoint& e, const std::string& body)
{
    return Post(PathOf(e), body, ActionOf(e));
}

httplib::Result SandboxTest::Post(const std::string& path, const std::string& body, const std::string& action,
                                  const std::string& contentType)
{
    httplib::Headers headers;
    if (!action.empty())
        headers.emplace("SOAPAction", action);
    return client_->Post(path, headers, body, contentType);
}

httplib::Result SandboxTest::PostChunked(const std::string& path, const std::string& body, const std::string& action,
                                         std::size_t piece)
{
    client_ = NewClient();
    const httplib::Headers headers = {{"SOAPAction", action}};
    return client_->Post(
        path, headers,
        [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset < body.size())
                sink.write(body.data() + offset, std::min(piece, body.size() - offset));
            else
                sink.done();
            return true;
        },
        "text/xml; charset=utf-8");
}

std::string SandboxProgram()
{
    // BUILD/tests/test_peer beside BUILD/peer/quillbrook-sandbox.
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "peer" / "quillbrook-sandbox")
        .string();
}

std::string FaultString(const std::string& body)
{
    pugi::xml_document document;
    if (!document.load_string(body.c_str()))
        return "<not XML>";
    const pugi::xml_node fault = document.child("s:Envelope").child("s:Body").child("s:Fault");
    return fault ? fault.child_value("faultstring") : "<no fault>";
}

}  // namespace peertest
