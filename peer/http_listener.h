// httplib's server (plain or TLS) with the sandbox's own connections: httplib accepts, parses
// and routes, while each accepted socket is served by a Connection on a thread of a
// ConnectionPool, under the connection limits. Handlers run on the connection's thread; an
// answer a handler sends with "Connection: close" does close the connection.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include <httplib.h>

#include "peer/connection.h"
#include "peer/connection_pool.h"

namespace qbpeer {

template <class Base>
class HttpListener final : public Base, private ConnectionOwner {
public:
    template <class... Args>
    HttpListener(const ConnectionLimits& limits, std::size_t maxConnections, Args&&... args)
        : Base(std::forward<Args>(args)...), limits_(limits)
    {
        this->new_task_queue = [this, maxConnections] {
            auto* pool = new ConnectionPool(maxConnections);
            pool_ = pool;
            return pool;
        };
        // What the Keep-Alive header announces; the connection enforces it.
        this->set_keep_alive_timeout(std::chrono::ceil<std::chrono::seconds>(limits.idle).count());
        this->set_keep_alive_max_count(limits.requests);
        this->set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
            if (response.get_header_value("Connection") == "close")
                Connection::CloseAfterAnswer();
        });
    }

    // Binds as httplib does (port 0: any free one), with a backlog long enough for a burst of
    // clients. The port, or -1.
    int Bind(const std::string& host, int port)
    {
        const int bound = port == 0 ? this->bind_to_any_port(host) : (this->bind_to_port(host, port) ? port : -1);
        if (bound > 0 && ::listen(this->svr_sock_, SOMAXCONN) != 0) {
            ::close(this->svr_sock_.exchange(INVALID_SOCKET));
            return -1;
        }
        return bound;
    }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        SSL_CTX* tls = nullptr;
        if constexpr (std::is_base_of_v<httplib::SSLServer, Base>)
            tls = this->ssl_context();
        Connection(sock, tls, limits_, *this).Serve();
        return true;
    }

    bool Stopping() const override { return this->svr_sock_ == INVALID_SOCKET; }
    bool Crowded() const override
    {
        const ConnectionPool* pool = pool_;
        return pool && pool->Crowded();
    }
    bool ServeRequest(httplib::Stream& stream, bool last, bool& clientCloses,
                      const std::function<void(httplib::Request&)>& headRead) override
    {
        return this->process_request(stream, last, clientCloses, headRead);
    }

    const ConnectionLimits limits_;
    // Made by httplib's listen through new_task_queue, deleted by it once every connection ended.
    std::atomic<ConnectionPool*> pool_{nullptr};
};

}  // namespace qbpeer
