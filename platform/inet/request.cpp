#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "curl_error.h"
#include "header_list.h"
#include "pool.h"
#include "session_state.h"
#include "qbwin/inet.h"
#include "qbwin/text.h"

namespace qbwin::inet {

namespace {

// Response bytes held for the reader before the transfer is paused: memory stays bounded
// whatever the peer sends and however slowly the caller reads.
constexpr std::size_t kReceiveHighWater = 64 * 1024;

// Far beyond any real answer's header block; a peer that keeps sending header lines is not
// answering. (curl itself refuses a single line past 100 KiB.)
constexpr std::uint64_t kMaxHeaderBytes = 256 * 1024;

enum class State { Opened, Uploading, Sent, Closed };

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Slist MakeSlist(const std::vector<std::string>& lines)
{
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            throw InternetException(ERROR_NOT_ENOUGH_MEMORY);
        }
        list = grown;
    }
    return Slist(list);
}

bool IsHostName(std::string_view host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
    return !host.empty() && host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
                                std::string_view::npos;
}

// The object as it goes on the request line: bytes that cannot stand in a URL are escaped
// ('#' too, or curl would cut the rest off as a fragment).
std::string UrlPath(std::string_view object)
{
    std::string path = object.empty() || object.front() != '/' ? "/" : "";
    for (unsigned char c : object) {
        if (c <= 0x20 || c >= 0x7F || c == '#')
            path += text::Format("%%%02X", c);
        else
            path += static_cast<char>(c);
    }
    return path;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

struct Request::Impl : detail::Transfer {
    std::shared_ptr<detail::SessionState> session;
    std::shared_ptr<detail::Pool> pool;
    detail::RequestSettings settings;
    DWORD_PTR context = 1;
    std::string verb;
    std::string url;
    bool http10 = false;
    detail::HeaderList headers;
    Slist slist;
    Slist connectTo;
    std::string caBundle;
    std::string user, password, proxyUser, proxyPassword;
    State state = State::Opened;

    // Body: in memory, or written block by block.
    bool streamed = false;
    std::string body;
    std::uint64_t uploadTotal = 0;
    std::uint64_t uploadHanded = 0;
    const char* pending = nullptr;
    std::size_t pendingSize = 0;
    bool sendPaused = false;

    // Response.
    bool headersDone = false;
    DWORD status = 0;
    std::vector<std::string> responseHeaders;
    std::string received;
    std::size_t receivedStart = 0;
    bool receivePaused = false;
    std::uint64_t headerBytes = 0;
    bool headerOverflow = false;
    std::uint64_t delivered = 0;
    std::uint64_t cap = std::numeric_limits<std::uint64_t>::max();
    DWORD capError = ERROR_NOT_ENOUGH_MEMORY;

    ~Impl()
    {
        if (pool)
            pool->Stop(*this);
        if (easy)
            curl_easy_cleanup(easy);
    }

    std::size_t Available() const { return received.size() - receivedStart; }

    void CheckOpen() const
    {
        if (state == State::Closed)
            throw InternetException(ERROR_INVALID_HANDLE, context);
    }

    [[noreturn]] void Fail(DWORD error)
    {
        throw InternetException(error, context);
    }

    // A transfer that ended with an error throws it; curl's own code tells the cause. A
    // proxy that refused the tunnel with 407 is an answer, as it is for plain HTTP.
    void ThrowIfFailed()
    {
        if (!done || result == CURLE_OK)
            return;
        // curl reports a header line past its limit as running out of memory; either way the
        // peer sent no usable answer.
        if (headerOverflow || (result == CURLE_OUT_OF_MEMORY && !headersDone))
            Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        long tunnel = 0;
        curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnel);
        if (tunnel == 407 && !headersDone) {
            status = 407;
            headersDone = true;
            result = CURLE_OK;
            return;
        }
        Fail(detail::ErrorFromCurl(result, easy));
    }

    void SetPause()
    {
        curl_easy_pause(easy, (receivePaused ? CURLPAUSE_RECV : 0) | (sendPaused ? CURLPAUSE_SEND : 0));
    }

    void Run(const std::function<bool()>& ready) { pool->RunUntil(*this, ready); }

    // The server answered with an error before the body ended; curl then sends no more of it.
    bool UploadRefused() const { return headersDone && status >= 300 && uploadHanded < uploadTotal; }

    // The response's Content-Length is more than the cap allows.
    bool AnnouncedPastCap() const
    {
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length >= 0 && static_cast<std::uint64_t>(length) > cap;
    }

    static int OnConnected(void* user, char*, char*, int, int);
    static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* user);
    static int OnSeek(void* user, curl_off_t offset, int origin);
    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);

    void Configure(DWORD flags, const std::vector<std::string>& acceptTypes, std::string_view referrer);
    void ConfigureTls();
    void Begin();
    void ResetResponse();
    void AwaitHeaders();
};

int Request::Impl::OnConnected(void* user, char*, char*, int, int)
{
    auto& self = *static_cast<Impl*>(user);
    self.connected = true;
    if (self.uploadTotal == 0)
        self.BeginAnswer();  // the request goes out whole with its header
    return CURL_PREREQFUNC_OK;
}

std::size_t Request::Impl::OnRead(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto& self = *static_cast<Impl*>(user);
    if (self.pendingSize == 0) {
        self.sendPaused = true;
        return CURL_READFUNC_PAUSE;
    }
    const std::size_t n = std::min(size * count, self.pendingSize);
    std::memcpy(buffer, self.pending, n);
    self.pending += n;
    self.pendingSize -= n;
    self.uploadHanded += n;
    self.progress += n;
    if (self.uploadHanded == self.uploadTotal) {
        if (!self.answering)
            self.moving = false;  // the server's answer comes next, unless it already began
        self.BeginAnswer();
    }
    return n;
}

// curl rewinds a body to send it again on a fresh connection when a reused one turned out
// dead. A body in memory can be; one written block by block is gone.
int Request::Impl::OnSeek(void* user, curl_off_t offset, int origin)
{
    auto& self = *static_cast<Impl*>(user);
    if (self.streamed)
        return CURL_SEEKFUNC_CANTSEEK;
    if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > self.body.size())
        return CURL_SEEKFUNC_FAIL;
    const auto at = static_cast<std::size_t>(offset);
    self.pending = self.body.data() + at;
    self.pendingSize = self.body.size() - at;
    self.uploadHanded = at;
    self.moving = self.pendingSize > 0;
    return CURL_SEEKFUNC_OK;
}

std::size_t Request::Impl::OnWrite(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& self = *static_cast<Impl*>(user);
    if (self.Available() >= kReceiveHighWater) {
        self.receivePaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (self.receivedStart > 0 && self.receivedStart >= self.received.size() / 2) {
        self.received.erase(0, self.receivedStart);  // what was read goes before the string grows
        self.receivedStart = 0;
    }
    self.received.append(data, size * count);
    self.progress += size * count;
    return size * count;
}

std::size_t Request::Impl::OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& self = *static_cast<Impl*>(user);
    const std::size_t n = size * count;
    self.headerBytes += n;
    if (self.headerBytes > kMaxHeaderBytes) {
        self.headerOverflow = true;
        return 0;  // curl ends the transfer
    }
    self.progress += n;
    self.moving = true;
    self.BeginAnswer();
    if (self.headersDone)
        return n;  // trailers of a chunked body
    const std::string_view line = text::TrimRight(std::string_view(data, n), "\r\n");
    if (line.starts_with("HTTP/")) {
        // A new response: an interim 1xx is followed by the real one.
        self.responseHeaders.clear();
        const auto space = line.find(' ');
        self.status = space == std::string_view::npos ? 0 : static_cast<DWORD>(std::atoi(std::string(line.substr(space + 1)).c_str()));
    } else if (line.empty()) {
        self.headersDone = self.status >= 200;
    } else {
        self.responseHeaders.emplace_back(line);
    }
    return n;
}

void Request::Impl::Configure(DWORD flags, const std::vector<std::string>& acceptTypes, std::string_view referrer)
{
    const bool secure = flags & INTERNET_FLAG_SECURE;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(static_cast<detail::Transfer*>(this)));
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http");
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Impl::OnConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Impl::OnRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Impl::OnSeek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (!session->userAgent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, session->userAgent.c_str());

    const std::string& proxy = session->accessType == INTERNET_OPEN_TYPE_PRECONFIG ? settings.proxy : session->proxy;
    const std::string& bypass = session->accessType == INTERNET_OPEN_TYPE_PRECONFIG ? settings.noProxy : session->proxyBypass;
    if (session->accessType == INTERNET_OPEN_TYPE_DIRECT) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    } else if (!proxy.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, bypass.c_str());
    }  // else curl takes the proxy from the environment, as the system's settings

    if (!settings.connectTo.empty()) {
        connectTo = MakeSlist(settings.connectTo);
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo.get());
    }
    if (secure)
        ConfigureTls();

    std::string accept;
    for (const std::string& type : acceptTypes)
        if (!type.empty())
            accept += (accept.empty() ? "" : ", ") + type;
    if (!accept.empty() && headers.Add("Accept: " + accept, HTTP_ADDREQ_FLAG_ADD) != ERROR_SUCCESS)
        Fail(ERROR_HTTP_INVALID_HEADER);
    if (!referrer.empty() && headers.Add("Referer: " + std::string(referrer), HTTP_ADDREQ_FLAG_ADD) != ERROR_SUCCESS)
        Fail(ERROR_HTTP_INVALID_HEADER);
}

void Request::Impl::ConfigureTls()
{
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.caFile.empty())
        return;
    // A CA file given to curl would replace the system's bundle, so both go in as one.
    std::string extra = ReadWholeFile(settings.caFile);
    if (extra.empty())
        Fail(ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
    char* systemBundle = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CAINFO, &systemBundle);
    if (systemBundle)
        caBundle = ReadWholeFile(systemBundle);
    caBundle += "\n";
    caBundle += extra;
    curl_blob blob{caBundle.data(), caBundle.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
}

void Request::Impl::ResetResponse()
{
    headersDone = false;
    status = 0;
    responseHeaders.clear();
    received.clear();
    receivedStart = 0;
    receivePaused = false;
    sendPaused = false;
    headerBytes = 0;
    headerOverflow = false;
    delivered = 0;
    pending = nullptr;
    pendingSize = 0;
    uploadHanded = 0;
}

// Once the answer's headers are in, a transfer that broke after them is for the reader to
// learn of; what did arrive (a refusal of an upload, say) stays readable.
void Request::Impl::AwaitHeaders()
{
    Run([this] { return headersDone; });
    if (headersDone)
        return;
    ThrowIfFailed();
    if (!done)
        Fail(ERROR_INTERNET_TIMEOUT);
}

// Sets up the method, body and header list for this send and starts the transfer.
void Request::Impl::Begin()
{
    pool->Stop(*this);
    ResetResponse();
    const bool hasBody = streamed || !body.empty() || verb == "POST";
    curl_easy_setopt(easy, CURLOPT_NOBODY, verb == "HEAD" ? 1L : 0L);
    if (hasBody) {
        // Also a body in memory goes through the read callback, so its sending counts as
        // progress however long it takes.
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(uploadTotal));
        if (!streamed) {
            pending = body.data();
            pendingSize = body.size();
        }
    } else if (verb != "HEAD") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    const bool curlsOwn = hasBody ? verb == "POST" : verb == "GET" || verb == "HEAD";
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, curlsOwn ? nullptr : verb.c_str());

    // curl's own additions that the platform does not make.
    std::vector<std::string> lines = headers.Lines();
    for (const char* own : {"Accept", "Expect", "Content-Type", "Transfer-Encoding"})
        if (!headers.Has(own))
            lines.push_back(std::string(own) + ":");
    slist = MakeSlist(lines);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, slist.get());

    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, user.empty() ? nullptr : user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, user.empty() ? nullptr : password.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUser.empty() ? nullptr : proxyUser.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyUser.empty() ? nullptr : proxyPassword.c_str());

    session->Notify(context, INTERNET_STATUS_SENDING_REQUEST, 0);
    pool->Start(*this);
    moving = uploadTotal > 0;
}

Request::Request(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Request::~Request() = default;

LONG Request::AddRequestHeaders(std::string_view headers, DWORD flags)
{
    impl_->CheckOpen();
    return impl_->headers.Add(headers, flags);
}

void Request::SendRequest(std::string_view headers, std::string_view body)
{
    Impl& r = *impl_;
    r.CheckOpen();
    if (r.state == State::Uploading)
        r.Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (!headers.empty()) {
        const LONG added = r.headers.Add(headers, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
        if (added != ERROR_SUCCESS)
            r.Fail(static_cast<DWORD>(added));
    }
    r.streamed = false;
    r.body.assign(body);
    r.uploadTotal = r.body.size();
    r.state = State::Sent;
    r.Begin();
    r.AwaitHeaders();
    r.session->Notify(r.context, INTERNET_STATUS_REQUEST_SENT, static_cast<DWORD>(r.body.size()));
}

void Request::SendRequestEx(std::uint64_t totalLength, DWORD, DWORD_PTR context)
{
    Impl& r = *impl_;
    r.CheckOpen();
    if (r.state == State::Uploading)
        r.Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    r.context = context;
    r.streamed = true;
    r.body.clear();
    r.uploadTotal = totalLength;
    r.state = State::Uploading;
    r.Begin();
    r.Run([&r] { return r.sendPaused || r.headersDone; });
    r.ThrowIfFailed();
}

void Request::Write(const void* data, std::size_t size)
{
    Impl& r = *impl_;
    r.CheckOpen();
    if (r.state != State::Uploading)
        r.Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (size > r.uploadTotal - r.uploadHanded)
        r.Fail(ERROR_INVALID_PARAMETER);
    if (size == 0)
        return;
    if (r.UploadRefused())
        r.Fail(ERROR_INTERNET_CONNECTION_ABORTED);
    r.ThrowIfFailed();
    r.pending = static_cast<const char*>(data);
    r.pendingSize = size;
    if (r.sendPaused) {
        r.sendPaused = false;
        r.SetPause();
    }
    r.Run([&r] { return r.pendingSize == 0 || r.UploadRefused(); });
    const bool handed = r.pendingSize == 0;
    r.pending = nullptr;  // the caller's buffer is not ours past this call
    r.pendingSize = 0;
    if (!handed) {
        // A refusal that came with the connection's end is still the server's answer.
        if (!r.UploadRefused())
            r.ThrowIfFailed();
        r.Fail(r.done || r.UploadRefused() ? ERROR_INTERNET_CONNECTION_ABORTED : ERROR_INTERNET_TIMEOUT);
    }
    r.session->Notify(r.context, INTERNET_STATUS_REQUEST_SENT, static_cast<DWORD>(size));
}

void Request::EndRequest(DWORD, DWORD_PTR)
{
    Impl& r = *impl_;
    r.CheckOpen();
    if (r.state != State::Uploading)
        r.Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    r.state = State::Sent;
    if (r.UploadRefused())
        return;
    if (r.uploadHanded < r.uploadTotal) {
        // The peer would wait for the rest forever; the connection cannot be used again.
        r.pool->Stop(r);
        r.done = true;
        r.result = CURLE_SEND_ERROR;
        r.Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    r.AwaitHeaders();
}

bool Request::QueryInfoStatusCode(DWORD& status) const
{
    if (impl_->state == State::Closed || !impl_->headersDone)
        return false;
    status = impl_->status;
    return true;
}

std::optional<std::string> Request::QueryResponseHeader(std::string_view name) const
{
    for (const std::string& line : impl_->responseHeaders) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && text::EqualsNoCase(text::Trim(std::string_view(line).substr(0, colon)), name))
            return std::string(text::Trim(std::string_view(line).substr(colon + 1)));
    }
    return std::nullopt;
}

std::size_t Request::Read(void* buffer, std::size_t size)
{
    Impl& r = *impl_;
    r.CheckOpen();
    if (r.state != State::Sent)
        r.Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (size == 0)
        return 0;
    if (r.Available() == 0 && !r.done)
        r.Run([&r] { return r.Available() > 0; });
    // Also a reader whose wait was short, or who had none, is held to the answer's bound.
    if (!r.done && r.AnswerLeft(std::chrono::steady_clock::now()) <= std::chrono::steady_clock::duration::zero())
        r.pool->Expire(r);
    if (r.Available() == 0) {
        r.ThrowIfFailed();
        if (!r.done)
            r.Fail(ERROR_INTERNET_TIMEOUT);
        return 0;
    }
    const std::size_t n = std::min(size, r.Available());
    if (n > r.cap - r.delivered || (r.delivered == 0 && r.AnnouncedPastCap()))
        r.Fail(r.capError);
    std::memcpy(buffer, r.received.data() + r.receivedStart, n);
    r.receivedStart += n;
    r.delivered += n;
    if (r.receivePaused && r.Available() < kReceiveHighWater) {
        r.receivePaused = false;
        r.SetPause();  // curl may hand over what it held back right here
    }
    r.session->Notify(r.context, INTERNET_STATUS_RESPONSE_RECEIVED, static_cast<DWORD>(n));
    return n;
}

void Request::LimitResponse(std::uint64_t maxBytes, std::chrono::milliseconds answerTime)
{
    impl_->cap = maxBytes;
    impl_->capError = ERROR_NOT_ENOUGH_MEMORY;
    impl_->limits.answer = answerTime;
}

void Request::LimitDownload(std::uint64_t maxBytes)
{
    impl_->cap = maxBytes;
    impl_->capError = ERROR_FILE_TOO_LARGE;
}

LONG Request::SetOption(DWORD option, std::string_view value)
{
    impl_->CheckOpen();
    switch (option) {
    case INTERNET_OPTION_USERNAME: impl_->user = value; return ERROR_SUCCESS;
    case INTERNET_OPTION_PASSWORD: impl_->password = value; return ERROR_SUCCESS;
    case INTERNET_OPTION_PROXY_USERNAME: impl_->proxyUser = value; return ERROR_SUCCESS;
    case INTERNET_OPTION_PROXY_PASSWORD: impl_->proxyPassword = value; return ERROR_SUCCESS;
    default: return static_cast<LONG>(ERROR_INTERNET_INVALID_OPTION);
    }
}

void Request::Close()
{
    Impl& r = *impl_;
    r.pool->Stop(r);
    r.state = State::Closed;
}

std::unique_ptr<Request> Connection::OpenRequest(std::string_view verb, std::string_view object,
                                                 std::string_view referrer, DWORD_PTR context,
                                                 const std::vector<std::string>& acceptTypes,
                                                 std::string_view version, DWORD flags)
{
    if (!pool_ || session_->closed)
        throw InternetException(ERROR_INVALID_HANDLE, context);
    if (!IsHostName(server_))
        throw InternetException(ERROR_INTERNET_NAME_NOT_RESOLVED, context);
    auto impl = std::make_unique<Request::Impl>();
    impl->session = session_;
    impl->pool = pool_;
    impl->settings = detail::RequestSettings::Read();
    impl->limits = impl->settings.limits;
    impl->context = context;
    impl->verb = verb.empty() ? "GET" : verb;
    impl->http10 = text::EqualsNoCase(version, "HTTP/1.0");
    impl->user = user_;
    impl->password = password_;
    const bool secure = flags & INTERNET_FLAG_SECURE;
    impl->url = text::Format("%s://%s:%u%s", secure ? "https" : "http", server_.c_str(), static_cast<unsigned>(port_),
                             UrlPath(object).c_str());
    impl->easy = curl_easy_init();
    if (!impl->easy)
        throw InternetException(ERROR_NOT_ENOUGH_MEMORY, context);
    impl->Configure(flags, acceptTypes, referrer);
    return std::unique_ptr<Request>(new Request(std::move(impl)));
}

}  // namespace qbwin::inet
