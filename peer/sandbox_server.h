// The sandbox signing service: the service's SOAP endpoints over HTTP or HTTPS on a loopback
// port, answering from a SandboxData. Tests run it in-process: Start() binds (port 0 picks a
// free one) and serves on a thread of its own, Stop() ends stalls, closes the listener and
// joins. Every request is recorded before it is answered, so a client that has its answer can
// read the record at once; scripted responses replace the answer of the next matching requests.
// Each connection has a thread of its own and is bounded in time (see Connection), so slow
// clients cannot hold up the others.
// Submitted documents live in a DocumentStore under the storage folder, each with its status
// page and signed copy (see document_service.h); an admin interface on
// the same port (neither recorded nor scripted) changes their status. It answers a loopback
// client that names the sandbox by a loopback Host and sends the run's admin token (AdminToken(),
// also in the storage folder's admin-token file) as "Authorization: Bearer TOKEN":
//   POST /admin/documents/ID/status   body: the new status text ("In Progress", "Completed",
//                                     "Expired", or any other one line to probe a client)
//   GET  /admin/documents/ID          the stored record as JSON
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

#include "peer/document_store.h"
#include "peer/received_body.h"
#include "peer/request_log.h"
#include "peer/sandbox_data.h"
#include "peer/scripted_response.h"

namespace qbpeer {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;                              // 0 = any free port
    std::string tlsCert;                       // both set: HTTPS
    std::string tlsKey;
    std::size_t maxBodyBytes = 64u << 20;      // larger request bodies get 413
    std::string storage;                       // empty: a temporary folder, removed with the server
    // A body larger than this is recorded without its text.
    std::size_t recordLimit = 8u << 20;
    std::size_t maxRecords = 1000;             // past it the oldest records go
    // Connections served at once, each on its own thread; more wait for one to come free.
    std::size_t maxConnections = 256;
    // A read or write that makes no progress for this long ends the connection.
    std::chrono::milliseconds readTimeout{5'000};
    // A request's line and headers must arrive within this, its body within bodyTimeout.
    std::chrono::milliseconds headTimeout{10'000};
    std::chrono::milliseconds bodyTimeout{120'000};
    // An idle keep-alive connection is closed after this, or at once when a new connection
    // waits for a thread.
    std::chrono::milliseconds keepAliveTimeout{120'000};
};

class SandboxServer {
public:
    explicit SandboxServer(SandboxData data, ServerOptions options = {});
    ~SandboxServer();
    SandboxServer(const SandboxServer&) = delete;
    SandboxServer& operator=(const SandboxServer&) = delete;

    // False with the reason when it cannot listen (port taken, unusable certificate).
    bool Start(std::string& error);
    void Stop();

    int Port() const { return port_; }
    bool Tls() const { return !options_.tlsCert.empty(); }
    std::string BaseUrl() const;               // "http://127.0.0.1:PORT"
    // What the admin interface asks for, new at each Start(); empty before.
    const std::string& AdminToken() const { return adminToken_; }

    void Script(ScriptedResponse response);
    void ClearScript();

    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();

    DocumentStore& Documents() { return *store_; }

private:
    struct Reply;

    std::unique_ptr<httplib::Server> Listen(int& port, std::string& error);
    void Route(httplib::Server& server);
    void HandlePost(const httplib::Request& request, httplib::Response& response,
                    const httplib::ContentReader& reader);
    void HandleOther(const httplib::Request& request, httplib::Response& response);
    void HandleAdmin(const httplib::Request& request, const std::string& body, httplib::Response& response);
    void Respond(const httplib::Request& request, const ReceivedBody& body, httplib::Response& response);
    Reply Serve(const httplib::Request& request, const ReceivedBody& body, std::string_view prefix) const;
    Reply ServeOperation(const httplib::Request& request, const ReceivedBody& body, std::string_view prefix) const;
    Reply Scripted(const ScriptedResponse& script, const httplib::Request& request, const ReceivedBody& body);
    void Record(const httplib::Request& request, const ReceivedBody& body);
    bool TakeScript(std::string_view operation, ScriptedResponse& script);
    void Stall(std::chrono::milliseconds delay);

    const SandboxData data_;
    const ServerOptions options_;
    std::string storeError_;
    std::unique_ptr<DocumentStore> store_;
    std::string adminToken_;
    std::unique_ptr<RequestLog> log_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::deque<ScriptedResponse> scripts_;
};

}  // namespace qbpeer
