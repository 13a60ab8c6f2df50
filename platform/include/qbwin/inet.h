// HTTP: an internet session, HTTP connections made from it and requests opened on them.
//
// A session holds the user agent and the proxy choice; a connection names a host and port
// and keeps one connection cache, so requests of the same connection reuse one TCP (and
// TLS) connection while the server keeps it alive. A request is sent whole from memory,
// or begun with a known length and written block by block, then its status is read and
// its response read block by block. Every call blocks only for its own block: a write
// returns once its bytes were handed to the connection, a read returns what has arrived
// (at least one byte, or 0 at the end of the response).
//
// TLS is always verified: the system's CAs plus the PEM file named by the platform
// setting "ca_file". Redirects are never followed (a 3xx is returned as it stands).
// Connect and receive timeouts are finite ("connect_timeout_ms", default 30 s;
// "receive_timeout_ms", default 60 s without progress), and a transfer that moves fewer
// than "low_speed_bytes_per_second" (default 1024) over "low_speed_time_ms" (default 60 s)
// of waiting times out too, so a peer cannot hold a call by dribbling bytes. Only time a
// call spends waiting on the peer counts; a server preparing its answer is bound by the
// receive timeout alone. The setting "connect_to" ("host:port:addr:port[,more]") sends a
// host and port to another address, so the fixed ports 443 and 80 reach a server on any
// loopback port. Settings are read when a request is opened.
//
// Transport failures throw InternetException with the platform's ERROR_INTERNET_* code
// (a timeout of any kind ERROR_INTERNET_TIMEOUT; a response header block that never ends
// ERROR_HTTP_INVALID_SERVER_RESPONSE); HTTP statuses are not failures. Nothing here logs
// a URL or a body.
//
// One thread uses a session and everything made from it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qbwin/errors.h"

namespace qbwin::inet {

using DWORD_PTR = std::uintptr_t;
using INTERNET_PORT = std::uint16_t;

// Access types of a session.
inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;  // settings "proxy"/"no_proxy", else the environment
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// Request flags. There is no cache and connections are always kept alive, so only
// INTERNET_FLAG_SECURE (https) changes anything; the others are accepted as given.
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
inline constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;

// How Request::AddRequestHeaders treats a header that is already present.
inline constexpr DWORD HTTP_ADDREQ_FLAG_ADD_IF_NEW = 0x10000000;
inline constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
inline constexpr DWORD HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA = 0x40000000;
inline constexpr DWORD HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON = 0x01000000;
inline constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

inline constexpr DWORD HSR_INITIATE = 0x00000008;

// Request options (strings).
inline constexpr DWORD INTERNET_OPTION_USERNAME = 28;
inline constexpr DWORD INTERNET_OPTION_PASSWORD = 29;
inline constexpr DWORD INTERNET_OPTION_PROXY_USERNAME = 43;
inline constexpr DWORD INTERNET_OPTION_PROXY_PASSWORD = 44;

// Statuses reported to Session::OnStatusCallback; info is the DWORD byte count.
inline constexpr DWORD INTERNET_STATUS_SENDING_REQUEST = 30;
inline constexpr DWORD INTERNET_STATUS_REQUEST_SENT = 31;
inline constexpr DWORD INTERNET_STATUS_RESPONSE_RECEIVED = 41;

// Flags of InternetErrorDlg.
inline constexpr DWORD FLAGS_ERROR_UI_FILTER_FOR_ERRORS = 0x01;
inline constexpr DWORD FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS = 0x02;
inline constexpr DWORD FLAGS_ERROR_UI_FLAGS_GENERATE_DATA = 0x04;
inline constexpr DWORD FLAGS_ERROR_UI_FLAGS_NO_UI = 0x08;

// Error codes.
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_PASSWORD = 12014;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_INTERNET_FORCE_RETRY = 12032;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_HTTP_INVALID_HEADER = 12153;
inline constexpr DWORD ERROR_HTTP_HEADER_ALREADY_EXISTS = 12155;
inline constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr DWORD ERROR_INTERNET_SEC_INVALID_CERT = 12169;

// The platform's text for an error code (what an error box shows); never empty.
std::string InternetErrorMessage(DWORD error);

// A transport failure. Thrown by libqbwin.so and caught by the system's code, so its
// type information lives in the library and stays visible to libraries built with
// hidden visibility (as are the classes below, which the system derives from or holds).
class __attribute__((visibility("default"))) InternetException : public std::runtime_error {
public:
    explicit InternetException(DWORD error, DWORD_PTR context = 0);
    ~InternetException() override;

    DWORD error() const noexcept { return error_; }
    DWORD_PTR context() const noexcept { return context_; }

private:
    DWORD error_;
    DWORD_PTR context_;
};

namespace detail {
struct SessionState;
class Pool;
}

class Connection;

class __attribute__((visibility("default"))) Request {
public:
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // One or more "Name: value" lines (CR LF or LF separated). Every line is applied;
    // the result is the first failure: ERROR_HTTP_HEADER_ALREADY_EXISTS (add-if-new),
    // ERROR_HTTP_HEADER_NOT_FOUND (replace without add), ERROR_HTTP_INVALID_HEADER.
    LONG AddRequestHeaders(std::string_view headers, DWORD flags = HTTP_ADDREQ_FLAG_ADD_IF_NEW);

    // Adds the headers (replacing ones of the same name), sends the request with the body
    // and returns when the response's headers have arrived. The body goes out as the
    // connection takes it, which counts as progress. May be called again on the same
    // request, which sends it once more (the 401/407 retry).
    void SendRequest(std::string_view headers = {}, std::string_view body = {});

    // Begins a request whose body of exactly totalLength bytes follows through Write
    // (Content-Length, never chunked, no "Expect: 100-continue"). Returns once the
    // connection is ready for the body.
    void SendRequestEx(std::uint64_t totalLength, DWORD flags = HSR_INITIATE, DWORD_PTR context = 1);

    // Hands one block of the body to the connection. Writing past the announced length
    // throws ERROR_INVALID_PARAMETER. A server that refuses the request (300 or more, a 413
    // say) before the body ends stops the upload: the write throws
    // ERROR_INTERNET_CONNECTION_ABORTED, and that answer is the request's, for
    // QueryInfoStatusCode, EndRequest and Read. An early success lets the upload go on.
    void Write(const void* data, std::size_t size);

    // After the last Write: returns when the response's headers have arrived. A body
    // shorter than announced throws ERROR_INTERNET_INCORRECT_HANDLE_STATE, unless the
    // server has already answered.
    void EndRequest(DWORD flags = 0, DWORD_PTR context = 1);

    // False until a response's headers have arrived (also while an upload the server has
    // already answered is still open).
    bool QueryInfoStatusCode(DWORD& status) const;

    // A header of the response (the first of that name), or nothing.
    std::optional<std::string> QueryResponseHeader(std::string_view name) const;

    // Up to size bytes of the response body; blocks until at least one byte has arrived or
    // the body has ended (0). A transfer that broke throws once the bytes that did arrive
    // have been read.
    std::size_t Read(void* buffer, std::size_t size);

    // Bounds for a response held in memory: reads past maxBytes of body throw
    // ERROR_NOT_ENOUGH_MEMORY (the first read already when the Content-Length says more),
    // and an answer whose body has not ended `answerTime` after the request went out (or
    // after the answer's first line, when that came first) throws ERROR_INTERNET_TIMEOUT
    // however steadily its bytes come. A new send does not reset them.
    void LimitResponse(std::uint64_t maxBytes, std::chrono::milliseconds answerTime);

    // The bound for a response written to a file: reads past maxBytes of body throw
    // ERROR_FILE_TOO_LARGE (the first read already when the Content-Length says more).
    void LimitDownload(std::uint64_t maxBytes);

    // INTERNET_OPTION_USERNAME / PASSWORD / PROXY_USERNAME / PROXY_PASSWORD, used by the
    // next send (Basic authentication; an empty user name sends no credentials).
    LONG SetOption(DWORD option, std::string_view value);

    // Abandons the transfer; further calls throw ERROR_INVALID_HANDLE.
    void Close();

private:
    friend class Connection;
    struct Impl;
    explicit Request(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class __attribute__((visibility("default"))) Connection {
public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // No network work happens here. Accept types become the Accept header (none when the
    // list is empty); the object is the path and query, "/" added when missing. A server
    // name that is not a host name or address throws ERROR_INTERNET_NAME_NOT_RESOLVED.
    std::unique_ptr<Request> OpenRequest(std::string_view verb, std::string_view object,
                                         std::string_view referrer = {}, DWORD_PTR context = 1,
                                         const std::vector<std::string>& acceptTypes = {},
                                         std::string_view version = "HTTP/1.1",
                                         DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);

    // Requests already open keep working; new ones throw ERROR_INVALID_HANDLE.
    void Close();

    const std::string& server() const { return server_; }
    INTERNET_PORT port() const { return port_; }

private:
    friend class Session;
    Connection(std::shared_ptr<detail::SessionState> session, std::string_view server,
               INTERNET_PORT port, std::string_view user, std::string_view password);

    std::shared_ptr<detail::SessionState> session_;
    std::shared_ptr<detail::Pool> pool_;
    std::string server_;
    INTERNET_PORT port_;
    std::string user_;
    std::string password_;
};

class __attribute__((visibility("default"))) Session {
public:
    explicit Session(std::string_view userAgent, DWORD_PTR context = 1,
                     DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG, std::string_view proxyName = {},
                     std::string_view proxyBypass = {}, DWORD flags = 0);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Each connection keeps its own connection cache. Throws ERROR_INVALID_HANDLE after Close.
    std::unique_ptr<Connection> GetHttpConnection(std::string_view server,
                                                  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT,
                                                  std::string_view user = {}, std::string_view password = {});

    // Statuses go to OnStatusCallback while enabled; it is called from the request's own
    // calls, never from inside a transfer.
    bool EnableStatusCallback(bool enable = true);
    virtual void OnStatusCallback(DWORD_PTR context, DWORD status, const void* info, DWORD infoLength);

    void Close();

    const std::string& userAgent() const;

private:
    std::shared_ptr<detail::SessionState> state_;
};

// What the credential dialog is asked for: server (401) or proxy (407) credentials.
struct CredentialRequest {
    bool proxy = false;
    std::string realm;  // from the challenge, when FLAGS_ERROR_UI_FLAGS_GENERATE_DATA asked for it
};

struct Credentials {
    std::string user;
    std::string password;
};

// The user interface installs the dialog that asks for credentials; none = cancelled.
using CredentialPrompt = std::function<std::optional<Credentials>(const CredentialRequest&)>;
void SetCredentialPrompt(CredentialPrompt prompt);

// The error dialog for ERROR_INTERNET_INCORRECT_PASSWORD on a request answered with 401
// or 407: asks the prompt, and with FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS stores what it
// gave on the request. ERROR_INTERNET_FORCE_RETRY when credentials were given,
// ERROR_CANCELLED when not (or without a prompt, or with FLAGS_ERROR_UI_FLAGS_NO_UI),
// ERROR_NOT_SUPPORTED for any other error.
DWORD InternetErrorDlg(Request& request, DWORD error, DWORD flags);

// The cap for a response held in memory: setting "max_response_bytes", default 16 MiB.
std::uint64_t MaxResponseBytes();

// The cap for a response written to a file: setting "max_download_bytes", default 1 GiB.
std::uint64_t MaxDownloadBytes();

// The bound on waiting for a whole answer held in memory: setting "answer_timeout_ms",
// default 120 s.
std::chrono::milliseconds AnswerTimeout();

// The whole remaining response body, bound as LimitResponse(maxBytes, AnswerTimeout()).
std::string ReadResponse(Request& request, std::uint64_t maxBytes = MaxResponseBytes());

}  // namespace qbwin::inet
