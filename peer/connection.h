// One accepted client connection, served request after request on the thread it was given.
// httplib parses and answers each request through it (it is httplib's Stream); the connection
// owns the socket and decides how long anything may take, so that no client holds a thread
// longer than the limits allow:
//   - a request's line and headers must arrive whole within `head` of their first byte (of the
//     accept, for the first request; the TLS handshake counts as part of it), and are capped
//     in size;
//   - its body must arrive whole within `body` of the end of its head; a body that httplib
//     leaves unread (it reads none for a GET) is read past, so the next request starts where
//     it should;
//   - any read or write that makes no progress for `inactivity` fails;
//   - between requests the connection stays open for `idle`, or until the server stops or a
//     new connection waits for a thread.
// Writes go out at once (TCP_NODELAY): an answer is written as a head and a body, and the delay
// would hold the body back for the client's delayed acknowledgement.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <httplib.h>
#include <openssl/ssl.h>

namespace qbpeer {

struct ConnectionLimits {
    std::chrono::milliseconds head{10'000};
    std::chrono::milliseconds body{120'000};
    std::chrono::milliseconds inactivity{5'000};
    std::chrono::milliseconds idle{120'000};
    std::size_t headBytes = 64 * 1024;
    std::size_t requests = 1'000'000;         // on one connection
};

// What a connection needs of the server that accepted it.
class ConnectionOwner {
public:
    virtual bool Stopping() const = 0;
    virtual bool Crowded() const = 0;
    // Reads one request from `stream` and answers it (httplib's process_request): false when
    // there was none or it could not be answered; `clientCloses` when the client asked to close.
    virtual bool ServeRequest(httplib::Stream& stream, bool last, bool& clientCloses,
                              const std::function<void(httplib::Request&)>& headRead) = 0;

protected:
    ~ConnectionOwner() = default;
};

class Connection final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    // Takes the socket; `tls` (the server's context) or null for plain HTTP.
    Connection(int fd, SSL_CTX* tls, const ConnectionLimits& limits, ConnectionOwner& owner);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Serves requests until the client or a limit ends the connection, then closes it.
    void Serve();

    // Called from a request handler: the connection that handler's thread serves is closed
    // once the answer is out (an answer sent with "Connection: close").
    static void CloseAfterAnswer();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    enum class Phase { Head, Body, Idle };
    struct SslFree {
        void operator()(SSL* ssl) const { SSL_free(ssl); }
    };

    bool Handshake();
    bool AwaitRequest(bool first);
    void StartPhase(Phase phase, Clock::time_point deadline);
    void StartBody(httplib::Request& request);
    bool SkipUnreadBody();
    ssize_t Fill();
    // Waits until the socket is ready for `events`, at most until `until`; a `stoppable` wait
    // also ends when the server stops (or, between requests, when it is crowded).
    bool Wait(short events, Clock::time_point until, bool stoppable) const;
    // The wait that a TLS call returning `result` asks for; false for any other outcome.
    bool WaitTls(int result, Clock::time_point until, bool stoppable) const;
    void Linger() const;

    int fd_;
    std::unique_ptr<SSL, SslFree> ssl_;
    const ConnectionLimits limits_;
    ConnectionOwner& owner_;
    const Clock::time_point accepted_;
    Phase phase_ = Phase::Head;
    Clock::time_point deadline_;
    std::size_t headBytes_ = 0;
    std::uint64_t bodyLength_ = 0;     // as the head declares it
    bool chunked_ = false;
    std::uint64_t bodyRead_ = 0;
    bool closeAfterAnswer_ = false;
    bool failed_ = false;
    char buffer_[16 * 1024];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace qbpeer
