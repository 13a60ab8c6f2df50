// The sandbox signing service: the service's SOAP endpoints over HTTP or HTTPS on a loopback
// port, answering from a SandboxData. Tests run it in-process: Start() binds (port 0 picks a
// free one) and serves on a thread of its own, Stop() ends stalls, closes the listener and
// joins. Every request is recorded before it is answered, so a client that has its answer can
// read the record at once; scripted responses replace the answer of the next matching requests.
// Submitted documents live in a DocumentStore under the storage folder; an admin interface on
// the same port (loopback clients only, neither recorded nor scripted) changes their status:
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
    // A streamed (Submit) body larger than this is recorded without its text.
    std::size_t recordLimit = 8u << 20;
    std::chrono::seconds readTimeout{5};
    // An idle keep-alive connection holds Stop() up to this long.
    std::chrono::seconds keepAliveTimeout{1};
};

struct RecordedRequest {
    std::string method;
    std::string target;                        // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                          // as received (empty when refused with 413)
    std::uint64_t bodySize = 0;
    bool bodyOmitted = false;                  // a streamed body over the record limit
    bool tls = false;
    std::string remoteAddress;
    int remotePort = 0;                        // tells the client's connections apart

    // The first value of a header (names case-insensitive), or empty.
    std::string Header(std::string_view name) const;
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

    void Script(ScriptedResponse response);
    void ClearScript();

    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();

    DocumentStore& Documents() { return *store_; }

private:
    struct Reply;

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
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<RecordedRequest> requests_;
    std::deque<ScriptedResponse> scripts_;
};

}  // namespace qbpeer
