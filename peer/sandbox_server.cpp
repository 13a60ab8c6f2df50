#include "peer/sandbox_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>

#include "peer/admin_access.h"
#include "peer/document_service.h"
#include "peer/http_listener.h"
#include "peer/soap_response.h"
#include "peer/submit_service.h"
#include "peer/template_service.h"

namespace qbpeer {

namespace {

constexpr const char* kXmlType = "text/xml; charset=utf-8";
constexpr const char* kHtmlType = "text/html";
constexpr std::size_t kChunkSize = 1024;

// Headers httplib adds to a request for its handlers; the client never sent them.
bool AddedByServer(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// text/xml, with no charset or utf-8: what the service's binding accepts.
bool IsSoapContentType(std::string_view value)
{
    const auto semicolon = value.find(';');
    if (!EqualsNoCase(Trim(value.substr(0, semicolon)), "text/xml"))
        return false;
    if (semicolon == std::string_view::npos)
        return true;
    const std::string_view parameter = Trim(value.substr(semicolon + 1));
    const auto eq = parameter.find('=');
    if (eq == std::string_view::npos || !EqualsNoCase(Trim(parameter.substr(0, eq)), "charset"))
        return false;
    std::string_view charset = Trim(parameter.substr(eq + 1));
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
        charset = charset.substr(1, charset.size() - 2);
    return EqualsNoCase(charset, "utf-8");
}

std::string_view Reason(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized: Access is denied due to invalid credentials.";
    case 404: return "File or directory not found.";
    case 403: return "Forbidden: Access is denied.";
    case 405: return "Method Not Allowed";
    case 407: return "Proxy Authentication Required";
    case 413: return "Request Entity Too Large";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
    }
}

std::string HtmlPage(int status)
{
    const std::string heading = std::to_string(status) + " - " + std::string(Reason(status));
    return "<!DOCTYPE html>\r\n<html><head><title>" + heading + "</title></head>\r\n<body><h1>" + heading +
           "</h1></body></html>\r\n";
}

// The document still ends with its last byte: white space goes before the closing tag, so a
// client that drops the final byte of a read sees broken XML, not a shorter valid answer.
void PadTo(std::string& body, std::size_t size)
{
    if (body.size() >= size)
        return;
    const auto last = body.rfind("</");
    body.insert(last == std::string::npos ? body.size() : last, size - body.size(), ' ');
}

std::string IllFormed(const std::string& body)
{
    const auto last = body.rfind("</");
    if (last == std::string::npos || last == 0)
        return "<s:Envelope xmlns:s=\"" + std::string(kSoapEnvelopeNs) + "\"><s:Body>";
    return body.substr(0, last);
}

const Operation* OperationOf(const httplib::Request& request)
{
    return FindOperation(request.path, request.get_header_value("SOAPAction"));
}

// What a script names to apply to a request: its SOAP method, or the page it asks for.
std::string OperationName(const httplib::Request& request)
{
    if (const Operation* operation = OperationOf(request))
        return std::string(operation->name);
    if (IsSignedCopyPath(request.path))
        return "RetrievePdf";
    if (IsDetailsPath(request.path))
        return "DocumentDetails";
    return {};
}

bool IsAdminPath(std::string_view path)
{
    return path.starts_with("/admin/");
}

std::string_view TrimLineEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A body sent bit by bit: chunked, or cut short after `resetAfter` bytes. A provider that
// returns false makes httplib drop the connection, mid-body.
void SetStreamedContent(httplib::Response& response, const std::string& body, const std::string& type,
                        const ScriptedResponse& script)
{
    auto content = std::make_shared<const std::string>(body);
    const std::size_t cut = std::min(script.resetAfter.value_or(body.size()), body.size());
    const auto sendPart = [content, cut](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= cut)
            return false;
        sink.write(content->data() + offset, std::min(kChunkSize, cut - offset));
        return true;
    };
    if (!script.chunked) {
        response.set_content_provider(
            content->size(), type.c_str(),
            [sendPart](std::size_t offset, std::size_t, httplib::DataSink& sink) { return sendPart(offset, sink); });
        return;
    }
    response.set_chunked_content_provider(type.c_str(), [content, sendPart](std::size_t offset, httplib::DataSink& sink) {
        if (offset < content->size())
            return sendPart(offset, sink);
        sink.done();
        return true;
    });
}

}  // namespace

struct SandboxServer::Reply {
    int status = 200;
    std::string contentType = kXmlType;
    std::string file;              // sent between head and body, when set
    std::uint64_t fileSize = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string head;              // sent first

    static Reply From(const WebAnswer& answer)
    {
        Reply reply{answer.status, answer.contentType, answer.file, answer.fileSize, answer.body, {}, answer.head};
        if (!answer.location.empty())
            reply.headers.emplace_back("Location", answer.location);
        return reply;
    }
    // The whole answer in memory, for a script that rewrites or cuts it.
    void Materialize()
    {
        std::string content;
        if (!file.empty()) {
            std::ifstream in(file, std::ios::binary);
            content.resize(fileSize);
            in.read(content.data(), static_cast<std::streamsize>(content.size()));
            content.resize(static_cast<std::size_t>(in.gcount()));
        }
        body = std::exchange(head, std::string()) + content + body;
        file.clear();
        fileSize = 0;
    }
};

namespace {

// A stored file between a head and a tail, read piece by piece: a signed copy is never held
// whole.
void SetFileContent(httplib::Response& response, const std::string& head, const std::string& file,
                    std::uint64_t fileSize, const std::string& tail, const std::string& type)
{
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    auto first = std::make_shared<const std::string>(head);
    auto rest = std::make_shared<const std::string>(tail);
    const std::uint64_t fileEnd = head.size() + fileSize;
    response.set_content_provider(
        fileEnd + tail.size(), type.c_str(),
        [in, first, rest, fileEnd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset < first->size()) {
                sink.write(first->data() + offset, std::min(length, first->size() - offset));
                return true;
            }
            if (offset < fileEnd) {
                char buffer[64 * 1024];
                const std::size_t want = std::min<std::uint64_t>({sizeof buffer, length, fileEnd - offset});
                if (!in->read(buffer, static_cast<std::streamsize>(want)))
                    return false;   // the file shrank under us: drop the connection, send no lie
                sink.write(buffer, want);
                return true;
            }
            const std::size_t at = offset - fileEnd;
            sink.write(rest->data() + at, std::min(length, rest->size() - at));
            return true;
        });
}

}  // namespace

SandboxServer::SandboxServer(SandboxData data, ServerOptions options)
    : data_(std::move(data)), options_(std::move(options)),
      store_(std::make_unique<DocumentStore>(options_.storage, storeError_))
{
}

SandboxServer::~SandboxServer()
{
    Stop();
}

bool SandboxServer::Start(std::string& error)
{
    if (server_) {
        error = "the sandbox is already started";
        return false;
    }
    if (!storeError_.empty()) {
        error = storeError_;
        return false;
    }
    if (options_.tlsCert.empty() != options_.tlsKey.empty()) {
        error = "HTTPS needs both a certificate and a key";
        return false;
    }
    adminToken_ = RandomHex(16);
    if (adminToken_.empty()) {
        error = "the random number generator failed";
        return false;
    }
    if (!store_->Claim(adminToken_, error)) {
        adminToken_.clear();
        return false;
    }
    int port = -1;
    std::unique_ptr<httplib::Server> server = Listen(port, error);
    if (!server) {
        store_->Release();
        adminToken_.clear();
        return false;
    }
    log_ = std::make_unique<RequestLog>(store_->RequestsFolder(), options_.recordLimit, options_.maxRecords);
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    httplib::Server* raw = server.get();
    server_ = std::move(server);
    port_ = port;
    listenEnded_ = false;
    thread_ = std::thread([this, raw] {
        raw->listen_after_bind();
        listenEnded_ = true;
    });
    // stop() is a no-op until the loop runs; wait for it so that an early Stop() cannot miss it.
    while (!raw->is_running() && !listenEnded_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!raw->is_running()) {
        Stop();
        error = "the sandbox stopped listening on port " + std::to_string(port) + " at once";
        return false;
    }
    return true;
}

std::unique_ptr<httplib::Server> SandboxServer::Listen(int& port, std::string& error)
{
    ConnectionLimits limits;
    limits.head = options_.headTimeout;
    limits.body = options_.bodyTimeout;
    limits.inactivity = options_.readTimeout;
    limits.idle = options_.keepAliveTimeout;
    std::unique_ptr<httplib::Server> server;
    const auto bind = [&](auto listener) {
        Route(*listener);
        port = listener->Bind(options_.host, options_.port);
        if (port > 0)
            server = std::move(listener);
        else
            error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    };
    if (!Tls()) {
        bind(std::make_unique<HttpListener<httplib::Server>>(limits, options_.maxConnections));
    } else if (auto tls = std::make_unique<HttpListener<httplib::SSLServer>>(
                   limits, options_.maxConnections, options_.tlsCert.c_str(), options_.tlsKey.c_str());
               tls->is_valid()) {
        bind(std::move(tls));
    } else {
        error = "cannot use the certificate " + options_.tlsCert + " with the key " + options_.tlsKey;
    }
    return server;
}

void SandboxServer::Route(httplib::Server& server)
{
    // httplib's default adds SO_REUSEPORT, which would let a second sandbox share the port and
    // take some of the first one's connections.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_payload_max_length(options_.maxBodyBytes);
    // POST bodies are read here, against the limit: httplib would read a chunked body unbounded.
    server.Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) { HandlePost(request, response, reader); });
    const auto other = [this](const httplib::Request& request, httplib::Response& response) {
        HandleOther(request, response);
    };
    server.Get(".*", other);
    server.Put(".*", other);
    server.Delete(".*", other);
    server.Options(".*", other);
    server.Patch(".*", other);
}

void SandboxServer::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
    if (server_)
        store_->Release();
    server_.reset();
}

std::string SandboxServer::BaseUrl() const
{
    return std::string(Tls() ? "https://" : "http://") + options_.host + ":" + std::to_string(port_);
}

void SandboxServer::Script(ScriptedResponse response)
{
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(response));
}

void SandboxServer::ClearScript()
{
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

std::vector<RecordedRequest> SandboxServer::Requests() const
{
    return log_ ? log_->All() : std::vector<RecordedRequest>();
}

void SandboxServer::ClearRequests()
{
    if (log_)
        log_->Clear();
}

void SandboxServer::HandlePost(const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& reader)
{
    const std::size_t limit = options_.maxBodyBytes;
    ReceivedBody body;
    const Operation* operation = OperationOf(request);
    std::string error;
    if (operation && operation->kind == OperationKind::Submit &&
        !body.StreamTo(store_->IncomingFolder(), error)) {
        response.status = 500;
        response.set_content(HtmlPage(500), kHtmlType);
        return;
    }
    // A declared length over the limit is refused before a byte of it is read.
    bool overLimit = request.has_header("Content-Length") &&
                     request.get_header_value<std::uint64_t>("Content-Length") > limit;
    const bool read = !overLimit && reader([&](const char* data, std::size_t length) {
        overLimit = body.Size() + length > limit;
        return !overLimit && body.Append(std::string_view(data, length));
    });
    const bool stored = body.Close();
    if (overLimit) {
        Record(request, ReceivedBody());
        response.status = 413;
        response.set_header("Connection", "close");
        response.set_content(HtmlPage(413), kHtmlType);
        return;
    }
    if (!read || !stored) {
        // A broken body (bad chunk coding, the client gone) or one the disk would not take:
        // the connection cannot go on.
        Record(request, body);
        response.status = stored ? 400 : 500;
        response.set_header("Connection", "close");
        response.set_content(HtmlPage(response.status), kHtmlType);
        return;
    }
    Respond(request, body, response);
}

void SandboxServer::HandleOther(const httplib::Request& request, httplib::Response& response)
{
    ReceivedBody body;
    body.Append(request.body);
    Respond(request, body, response);
}

void SandboxServer::HandleAdmin(const httplib::Request& request, const std::string& body,
                                httplib::Response& response)
{
    WebAnswer answer;
    const std::string statusId = AdminStatusId(request.path);
    const std::string recordId = AdminRecordId(request.path);
    if (const int refusal = AdminRefusal(request, adminToken_)) {
        answer = TextAnswer(refusal, kHtmlType, HtmlPage(refusal));
        if (refusal == 401)
            response.set_header("WWW-Authenticate", "Bearer realm=\"sandbox admin\"");
    } else if (!statusId.empty() && request.method == "POST") {
        answer = AdminSetStatus(*store_, statusId, TrimLineEnd(body));
    } else if (!recordId.empty() && request.method == "GET") {
        answer = AdminRecord(*store_, recordId);
    } else if (!statusId.empty() || !recordId.empty()) {
        answer = TextAnswer(405, kHtmlType, HtmlPage(405));
        response.set_header("Allow", statusId.empty() ? "GET" : "POST");
    } else {
        answer = TextAnswer(404, kHtmlType, HtmlPage(404));
    }
    response.status = answer.status;
    response.set_content(answer.body, answer.contentType.c_str());
}

void SandboxServer::Respond(const httplib::Request& request, const ReceivedBody& body, httplib::Response& response)
{
    if (IsAdminPath(request.path)) {
        HandleAdmin(request, body.Text(), response);
        return;
    }
    Record(request, body);
    ScriptedResponse script;
    Reply reply = TakeScript(OperationName(request), script) ? Scripted(script, request, body)
                                                             : Serve(request, body, "s");
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        response.set_header(name.c_str(), value);

    if (script.chunked || script.resetAfter) {
        reply.Materialize();
        SetStreamedContent(response, reply.body, reply.contentType, script);
    } else if (!reply.file.empty()) {
        SetFileContent(response, reply.head, reply.file, reply.fileSize, reply.body, reply.contentType);
    } else {
        response.set_content(reply.head + reply.body, reply.contentType.c_str());
    }
}

SandboxServer::Reply SandboxServer::Serve(const httplib::Request& request, const ReceivedBody& body,
                                          std::string_view prefix) const
{
    if (IsSignedCopyPath(request.path)) {
        if (request.method != "GET")
            return {405, kHtmlType, {}, 0, HtmlPage(405), {{"Allow", "GET"}}, {}};
        return Reply::From(SignedCopy(*store_, request.get_param_value("i"), request.get_param_value("a")));
    }
    if (IsDetailsPath(request.path)) {
        if (request.method == "GET")
            return Reply::From(DetailsPage(*store_, request.get_param_value("0"), request.get_param_value("1")));
        if (request.method != "POST")
            return {405, kHtmlType, {}, 0, HtmlPage(405), {{"Allow", "GET, POST"}}, {}};
        // The sign form's fields come in the body only: a token in the URL does not sign.
        httplib::Params form;
        httplib::detail::parse_query_text(body.Text(), form);
        const auto field = [&form](const char* name) {
            const auto it = form.find(name);
            return it == form.end() ? std::string() : it->second;
        };
        return Reply::From(SignOnPage(*store_, field("0"), field("1")));
    }
    return ServeOperation(request, body, prefix);
}

SandboxServer::Reply SandboxServer::ServeOperation(const httplib::Request& request, const ReceivedBody& body,
                                                   std::string_view prefix) const
{
    Reply reply;
    const Operation* operation = OperationOf(request);
    if (!operation) {
        reply.status = 404;
        reply.contentType = kHtmlType;
        reply.body = HtmlPage(404);
        return reply;
    }
    if (request.method != "POST") {
        reply.status = 405;
        reply.contentType = kHtmlType;
        reply.body = HtmlPage(405);
        reply.headers.emplace_back("Allow", "POST");
        return reply;
    }
    const std::string contentType = request.get_header_value("Content-Type");
    if (!IsSoapContentType(contentType)) {
        reply.status = 415;
        reply.contentType = "text/plain";
        reply.body = "Cannot process the message because the content type '" + contentType +
                     "' was not the expected type '" + kXmlType + "'.";
        return reply;
    }
    const std::string action = request.get_header_value("SOAPAction");
    const std::string expected = "\"" + SoapAction(*operation) + "\"";
    if (action != expected) {
        const std::string text = !request.has_header("SOAPAction")
                                     ? "The request has no SOAPAction header; " + std::string(operation->name) +
                                           " expects " + expected + "."
                                     : "The SOAPAction " + action + " is not " + expected + ", the action of " +
                                           std::string(operation->name) + ".";
        reply.status = 500;
        reply.body = FaultEnvelope(kClientFault, text, prefix);
        return reply;
    }
    SoapAnswer answer;
    switch (operation->kind) {
    case OperationKind::Template: answer = Answer(data_, *operation, body.Text(), prefix); break;
    case OperationKind::Submit: answer = AnswerSubmit(data_, *store_, *operation, body.File(), prefix); break;
    case OperationKind::CheckStatus:
        answer = AnswerCheckStatus(data_, *store_, *operation, body.Text(), prefix);
        break;
    }
    reply.status = answer.status;
    reply.body = answer.body;
    return reply;
}

SandboxServer::Reply SandboxServer::Scripted(const ScriptedResponse& script, const httplib::Request& request,
                                             const ReceivedBody& body)
{
    if (script.delay.count() > 0)
        Stall(script.delay);
    Reply reply = Serve(request, body, script.body == ScriptedBody::WrongPrefix ? "soap" : "s");
    switch (script.body) {
    case ScriptedBody::Normal:
    case ScriptedBody::WrongPrefix:
        break;
    case ScriptedBody::Fault:
        reply.status = 500;
        reply.contentType = kXmlType;
        reply.body = FaultEnvelope("s:Server", script.text.empty() ? "The sandbox was told to fail this request."
                                                                   : script.text);
        break;
    case ScriptedBody::Empty:
        reply.body.clear();
        break;
    case ScriptedBody::Html:
        reply.contentType = kHtmlType;
        reply.body = HtmlPage(script.status ? script.status : 500);
        break;
    case ScriptedBody::IllFormed:
        reply.Materialize();
        reply.contentType = kXmlType;
        reply.body = IllFormed(reply.body);
        break;
    case ScriptedBody::Custom:
        reply.body = script.text;
        break;
    }
    if (script.status)
        reply.status = script.status;
    if (reply.status == 401)
        reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"Quillbrook\"");
    if (reply.status == 407)
        reply.headers.emplace_back("Proxy-Authenticate", "Basic realm=\"Quillbrook\"");
    if (script.body != ScriptedBody::Normal && script.body != ScriptedBody::WrongPrefix) {
        reply.head.clear();   // the body was replaced, file and all
        reply.file.clear();
        reply.fileSize = 0;
    }
    if (script.size) {
        reply.Materialize();
        PadTo(reply.body, script.size);
    }
    return reply;
}

void SandboxServer::Record(const httplib::Request& request, const ReceivedBody& body)
{
    RecordedRequest record;
    record.method = request.method;
    record.target = request.target;
    for (const auto& [name, value] : request.headers) {
        if (!AddedByServer(name))
            record.headers.emplace_back(name, value);
    }
    record.tls = Tls();
    record.remoteAddress = request.remote_addr;
    record.remotePort = request.remote_port;
    log_->Add(std::move(record), body);
}

bool SandboxServer::TakeScript(std::string_view operation, ScriptedResponse& script)
{
    std::lock_guard lock(mutex_);
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
        if (!it->operation.empty() && !EqualsNoCase(it->operation, operation))
            continue;
        script = *it;
        if (it->times != ScriptedResponse::kAlways && --it->times <= 0)
            scripts_.erase(it);
        return true;
    }
    return false;
}

void SandboxServer::Stall(std::chrono::milliseconds delay)
{
    std::unique_lock lock(mutex_);
    stopped_.wait_for(lock, delay, [this] { return stopping_; });
}

}  // namespace qbpeer
