// A loopback HTTP peer that misbehaves on purpose: each connection it accepts runs the test's
// script on the raw socket, in the peer's own thread, one connection after the other. The
// script reads the request and writes whatever bytes it likes, as slowly as it likes.
// Stopping the peer (its destructor) ends a script that would otherwise run for ever: sends
// fail and pauses end early. Header-only: both the platform and the service tests use it.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace qbtest {

class HostilePeer {
public:
    class Connection {
    public:
        // The request's head through its blank line; empty when the client closed first.
        std::string ReadHead()
        {
            for (;;) {
                if (const auto end = buffered_.find("\r\n\r\n"); end != std::string::npos) {
                    std::string head = buffered_.substr(0, end + 4);
                    buffered_.erase(0, end + 4);
                    return head;
                }
                if (!Receive())
                    return {};
            }
        }

        // Reads and drops `bytes` of the body (fewer when the client stops first); the count read.
        std::size_t Drain(std::size_t bytes)
        {
            std::size_t read = 0;
            while (read < bytes) {
                if (buffered_.empty() && !Receive())
                    break;
                const std::size_t n = std::min(bytes - read, buffered_.size());
                buffered_.erase(0, n);
                read += n;
            }
            return read;
        }

        // The next `bytes` of the body (fewer when the client stops first).
        std::string Take(std::size_t bytes)
        {
            while (buffered_.size() < bytes && Receive()) {
            }
            std::string taken = buffered_.substr(0, bytes);
            buffered_.erase(0, taken.size());
            return taken;
        }

        // False once the client has gone or the peer is stopping.
        bool Send(std::string_view bytes)
        {
            while (!bytes.empty() && !peer_.stopping()) {
                const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                bytes.remove_prefix(static_cast<std::size_t>(n));
            }
            return bytes.empty();
        }

        // Ends the answer as a careful server does: nothing more is sent, and what the client
        // still sends is dropped until it goes (at most `guard`), so that it reads the answer
        // rather than a reset.
        void Linger(std::size_t guard = 256u << 20)
        {
            ::shutdown(fd_, SHUT_WR);
            Drain(guard);
        }

        // Waits unless the peer stops first; false when it did.
        bool Pause(std::chrono::milliseconds time) { return peer_.Pause(time); }

    private:
        friend class HostilePeer;
        Connection(HostilePeer& peer, int fd) : peer_(peer), fd_(fd) {}

        bool Receive()
        {
            char chunk[65536];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffered_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }

        HostilePeer& peer_;
        int fd_;
        std::string buffered_;
    };

    using Script = std::function<void(Connection&)>;

    // receiveBuffer: the accepted sockets' SO_RCVBUF when nonzero (a peer that reads slowly).
    explicit HostilePeer(Script script, int receiveBuffer = 0) : script_(std::move(script))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0)
            throw std::runtime_error("no socket for the test peer");
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (receiveBuffer > 0)
            ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            ::close(listener_);
            throw std::runtime_error("the test peer cannot listen");
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~HostilePeer()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            if (current_ >= 0)
                ::shutdown(current_, SHUT_RDWR);  // wakes a script blocked on the socket
            ::shutdown(listener_, SHUT_RDWR);     // wakes the accept
        }
        wake_.notify_all();
        thread_.join();
        ::close(listener_);
    }

    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    bool stopping() const
    {
        const std::lock_guard lock(mutex_);
        return stopping_;
    }

    void Serve()
    {
        for (;;) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            {
                const std::lock_guard lock(mutex_);
                if (stopping_) {
                    ::close(fd);
                    return;
                }
                current_ = fd;
            }
            ++connections_;
            Connection connection(*this, fd);
            script_(connection);
            const std::lock_guard lock(mutex_);
            ::close(fd);
            current_ = -1;
        }
    }

    bool Pause(std::chrono::milliseconds time)
    {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, time, [this] { return stopping_; });
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int current_ = -1;
    std::atomic<int> connections_{0};
};

// Reads the request's head, sends `first`, then `piece` again and again, `every` apart, until
// the client goes. Past `guard` bytes of pieces it sends `last` and ends the answer cleanly,
// so that a client that never stops it gets a good answer, and fails its test, rather than
// hanging it. Serves an endless body, a dribbled answer, an endless header.
inline HostilePeer::Script Endless(std::string first, std::string piece, std::chrono::milliseconds every = {},
                                   std::size_t guard = 64u << 20, std::string last = {})
{
    return [=](HostilePeer::Connection& c) {
        if (c.ReadHead().empty() || !c.Send(first))
            return;
        for (std::size_t sent = 0; sent < guard; sent += piece.size())
            if (!c.Send(piece) || (every.count() > 0 && !c.Pause(every)))
                return;
        if (c.Send(last))
            c.Linger();
    };
}

// Reads the request's head and `after` bytes of its body, sends the answer and lingers, as a
// server refusing an upload does.
inline HostilePeer::Script AnswerEarly(std::string answer, std::size_t after = 0)
{
    return [=](HostilePeer::Connection& c) {
        if (!c.ReadHead().empty() && c.Drain(after) == after && c.Send(answer))
            c.Linger();
    };
}

}  // namespace qbtest
