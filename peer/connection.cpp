#include "peer/connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <openssl/err.h>

namespace qbpeer {

namespace {

constexpr std::chrono::milliseconds kTick{100};      // how soon a wait sees the server stop
constexpr std::chrono::milliseconds kLinger{500};

// The connection this thread serves, for the handlers httplib calls on it.
thread_local Connection* tServing = nullptr;

class Serving {
public:
    explicit Serving(Connection* connection) { tServing = connection; }
    ~Serving() { tServing = nullptr; }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
};

void AddressOf(int fd, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0)
        return;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getnameinfo(raw, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

Connection::Connection(int fd, SSL_CTX* tls, const ConnectionLimits& limits, ConnectionOwner& owner)
    : fd_(fd), limits_(limits), owner_(owner), accepted_(Clock::now()), deadline_(accepted_ + limits.head)
{
    const int yes = 1;
    const int flags = ::fcntl(fd_, F_GETFL);
    failed_ = flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0 ||
              ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes) != 0;
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    if (tls && !failed_) {
        ssl_.reset(SSL_new(tls));
        failed_ = !ssl_ || SSL_set_fd(ssl_.get(), fd_) != 1;
    }
}

Connection::~Connection()
{
    ::close(fd_);
}

void Connection::CloseAfterAnswer()
{
    if (tServing)
        tServing->closeAfterAnswer_ = true;
}

void Connection::Serve()
{
    const Serving serving(this);
    bool open = !failed_ && Handshake();
    for (std::size_t served = 0; open && served < limits_.requests && AwaitRequest(served == 0); ++served) {
        bool clientCloses = false;
        open = owner_.ServeRequest(*this, served + 1 == limits_.requests, clientCloses,
                                   [this](httplib::Request& request) { StartBody(request); }) &&
               !clientCloses && !closeAfterAnswer_ && !failed_ && SkipUnreadBody();
    }
    if (ssl_ && !failed_) {
        ERR_clear_error();
        SSL_shutdown(ssl_.get());   // a close_notify as far as it goes out now; no wait for the reply
    }
    if (closeAfterAnswer_)
        Linger();
}

bool Connection::Handshake()
{
    if (!ssl_)
        return true;
    SSL_set_accept_state(ssl_.get());
    for (;;) {
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl_.get());
        if (result == 1)
            return true;
        if (!WaitTls(result, std::min(deadline_, Clock::now() + limits_.inactivity), true)) {
            failed_ = true;
            return false;
        }
    }
}

bool Connection::AwaitRequest(bool first)
{
    // The first request's head is timed from the accept; a later one's from its first byte.
    if (!first)
        StartPhase(Phase::Idle, Clock::now() + limits_.idle);
    const bool pending = begin_ != end_ || (ssl_ && SSL_pending(ssl_.get()) > 0);
    if (!pending && !Wait(POLLIN, deadline_, true))
        return false;
    if (!first)
        StartPhase(Phase::Head, Clock::now() + limits_.head);
    return true;
}

void Connection::StartPhase(Phase phase, Clock::time_point deadline)
{
    phase_ = phase;
    deadline_ = deadline;
    headBytes_ = 0;
}

void Connection::StartBody(httplib::Request& request)
{
    request.ssl = ssl_.get();
    StartPhase(Phase::Body, Clock::now() + limits_.body);
    bodyLength_ = request.get_header_value<std::uint64_t>("Content-Length");
    chunked_ = request.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
    bodyRead_ = 0;
}

// A chunked body that was not read cannot be passed over without reading its framing: the
// connection ends with the answer. One that was read, was read to its end or failed.
bool Connection::SkipUnreadBody()
{
    if (chunked_ && bodyRead_ == 0) {
        closeAfterAnswer_ = true;
        return false;
    }
    char scratch[16 * 1024];
    while (!chunked_ && bodyRead_ < bodyLength_) {
        if (read(scratch, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof scratch, bodyLength_ - bodyRead_))) <= 0)
            return false;
    }
    return true;
}

ssize_t Connection::Fill()
{
    begin_ = end_ = 0;
    for (;;) {
        const Clock::time_point until = std::min(deadline_, Clock::now() + limits_.inactivity);
        if (ssl_) {
            ERR_clear_error();
            const int n = SSL_read(ssl_.get(), buffer_, sizeof buffer_);
            if (n > 0) {
                end_ = static_cast<std::size_t>(n);
                return n;
            }
            if (SSL_get_error(ssl_.get(), n) == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (!WaitTls(n, until, true))
                break;
        } else {
            const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            if (n >= 0) {
                end_ = static_cast<std::size_t>(n);
                return n;
            }
            if (errno != EINTR && !(WouldBlock(errno) && Wait(POLLIN, until, true)))
                break;
        }
    }
    failed_ = true;
    return -1;
}

bool Connection::Wait(short events, Clock::time_point until, bool stoppable) const
{
    for (;;) {
        // An idle connection gives its thread up to a connection that waits for one.
        if (stoppable && (owner_.Stopping() || (phase_ == Phase::Idle && owner_.Crowded())))
            return false;
        const Clock::time_point now = Clock::now();
        if (now >= until)
            return false;
        pollfd ready{fd_, events, 0};
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(until - now, kTick));
        const int n = ::poll(&ready, 1, static_cast<int>(wait.count()));
        if (n > 0)
            return true;   // ready, or an error that the next call reports
        if (n < 0 && errno != EINTR)
            return false;
    }
}

bool Connection::WaitTls(int result, Clock::time_point until, bool stoppable) const
{
    switch (SSL_get_error(ssl_.get(), result)) {
    case SSL_ERROR_WANT_READ: return Wait(POLLIN, until, stoppable);
    case SSL_ERROR_WANT_WRITE: return Wait(POLLOUT, until, stoppable);
    default: return false;
    }
}

// After an answer that refused the rest of a request the client may still be sending it, and
// closing at once would reset the connection, answer and all. Stop writing, take what still
// comes for a moment, then close.
void Connection::Linger() const
{
    if (owner_.Stopping())
        return;
    ::shutdown(fd_, SHUT_WR);
    const Clock::time_point until = Clock::now() + kLinger;
    char scratch[16 * 1024];
    while (Wait(POLLIN, until, true)) {
        const ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
        if (n == 0 || (n < 0 && errno != EINTR && !WouldBlock(errno)))
            return;
    }
}

bool Connection::is_readable() const
{
    return begin_ != end_ || (ssl_ && SSL_pending(ssl_.get()) > 0) ||
           Wait(POLLIN, std::min(deadline_, Clock::now() + limits_.inactivity), true);
}

bool Connection::is_writable() const
{
    return Wait(POLLOUT, Clock::now() + limits_.inactivity, false);
}

ssize_t Connection::read(char* ptr, size_t size)
{
    if (begin_ == end_) {
        if (const ssize_t n = Fill(); n <= 0)
            return n;
    }
    const std::size_t count = std::min(size, end_ - begin_);
    if (phase_ == Phase::Head && (headBytes_ += count) > limits_.headBytes) {
        failed_ = true;
        return -1;
    }
    if (phase_ == Phase::Body)
        bodyRead_ += count;
    std::memcpy(ptr, buffer_ + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t Connection::write(const char* ptr, size_t size)
{
    std::size_t done = 0;
    bool progress = true;
    while (done < size && progress) {
        const Clock::time_point until = Clock::now() + limits_.inactivity;
        if (ssl_) {
            ERR_clear_error();
            const int n = SSL_write(ssl_.get(), ptr + done, static_cast<int>(std::min<std::size_t>(size - done, INT_MAX)));
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                progress = WaitTls(n, until, false);
        } else {
            const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
            if (n >= 0)
                done += static_cast<std::size_t>(n);
            else
                progress = errno == EINTR || (WouldBlock(errno) && Wait(POLLOUT, until, false));
        }
    }
    if (!progress) {
        failed_ = true;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const
{
    AddressOf(fd_, true, ip, port);
}

void Connection::get_local_ip_and_port(std::string& ip, int& port) const
{
    AddressOf(fd_, false, ip, port);
}

}  // namespace qbpeer
