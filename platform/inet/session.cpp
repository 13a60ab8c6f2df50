#include <charconv>
#include <mutex>

#include "pool.h"
#include "session_state.h"
#include "qbwin/inet.h"
#include "qbwin/profile.h"
#include "qbwin/text.h"

namespace qbwin::inet {

namespace detail {

namespace {

// A positive number, or the fallback for a setting that is absent or not one.
std::uint64_t NumberSetting(std::string_view name, std::uint64_t fallback)
{
    const auto value = profile::Setting(name);
    if (!value)
        return fallback;
    const std::string_view digits = text::Trim(*value);
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return ec == std::errc() && end == digits.data() + digits.size() && number > 0 ? number : fallback;
}

std::vector<std::string> SplitList(std::string_view list)
{
    std::vector<std::string> items;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view item = text::Trim(list.substr(0, comma));
        if (!item.empty())
            items.emplace_back(item);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return items;
}

// The platform's bypass list is separated by semicolons or spaces; "<local>" means
// names without a dot, which curl cannot express, so it stands for this machine.
std::string BypassList(std::string_view bypass)
{
    std::string list;
    for (char c : bypass)
        list += (c == ';' || c == ' ') ? ',' : c;
    std::string out;
    for (const std::string& item : SplitList(list)) {
        if (!out.empty())
            out += ',';
        out += item == "<local>" ? "localhost,127.0.0.1,::1" : item;
    }
    return out;
}

}  // namespace

void SessionState::Notify(DWORD_PTR context, DWORD status, DWORD bytes) const
{
    if (owner && statusCallback)
        owner->OnStatusCallback(context, status, &bytes, sizeof bytes);
}

RequestSettings RequestSettings::Read()
{
    RequestSettings s;
    s.connectTimeout = std::chrono::milliseconds(NumberSetting("connect_timeout_ms", 30000));
    s.limits.idle = std::chrono::milliseconds(NumberSetting("receive_timeout_ms", 60000));
    s.limits.lowSpeedBytesPerSecond = NumberSetting("low_speed_bytes_per_second", 1024);
    s.limits.lowSpeedTime = std::chrono::milliseconds(NumberSetting("low_speed_time_ms", 60000));
    s.caFile = profile::Setting("ca_file").value_or("");
    s.connectTo = SplitList(profile::Setting("connect_to").value_or(""));
    s.proxy = profile::Setting("proxy").value_or("");
    s.noProxy = profile::Setting("no_proxy").value_or("");
    return s;
}

}  // namespace detail

Session::Session(std::string_view userAgent, DWORD_PTR, DWORD accessType, std::string_view proxyName,
                 std::string_view proxyBypass, DWORD)
    : state_(std::make_shared<detail::SessionState>())
{
    state_->userAgent = userAgent;
    state_->accessType = accessType;
    state_->proxy = proxyName;
    state_->proxyBypass = detail::BypassList(proxyBypass);
    state_->owner = this;
}

Session::~Session()
{
    Close();
}

std::unique_ptr<Connection> Session::GetHttpConnection(std::string_view server, INTERNET_PORT port,
                                                       std::string_view user, std::string_view password)
{
    if (state_->closed)
        throw InternetException(ERROR_INVALID_HANDLE);
    return std::unique_ptr<Connection>(new Connection(state_, server, port, user, password));
}

bool Session::EnableStatusCallback(bool enable)
{
    state_->statusCallback = enable;
    return true;
}

void Session::OnStatusCallback(DWORD_PTR, DWORD, const void*, DWORD)
{
}

void Session::Close()
{
    state_->closed = true;
    state_->owner = nullptr;
}

const std::string& Session::userAgent() const
{
    return state_->userAgent;
}

Connection::Connection(std::shared_ptr<detail::SessionState> session, std::string_view server, INTERNET_PORT port,
                       std::string_view user, std::string_view password)
    : session_(std::move(session)), pool_(std::make_shared<detail::Pool>()), server_(server), port_(port),
      user_(user), password_(password)
{
}

Connection::~Connection() = default;

void Connection::Close()
{
    pool_.reset();
}

namespace {

std::mutex g_promptMutex;
CredentialPrompt g_prompt;

// The realm="..." of a challenge, or empty.
std::string Realm(const std::optional<std::string>& challenge)
{
    if (!challenge)
        return {};
    const auto at = text::ToLower(*challenge).find("realm=\"");
    if (at == std::string::npos)
        return {};
    const auto start = at + 7;
    const auto end = challenge->find('"', start);
    return challenge->substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

void SetCredentialPrompt(CredentialPrompt prompt)
{
    const std::lock_guard lock(g_promptMutex);
    g_prompt = std::move(prompt);
}

DWORD InternetErrorDlg(Request& request, DWORD error, DWORD flags)
{
    if (error != ERROR_INTERNET_INCORRECT_PASSWORD)
        return ERROR_NOT_SUPPORTED;
    CredentialPrompt prompt;
    {
        const std::lock_guard lock(g_promptMutex);
        prompt = g_prompt;
    }
    if (!prompt || (flags & FLAGS_ERROR_UI_FLAGS_NO_UI))
        return ERROR_CANCELLED;
    DWORD status = 0;
    CredentialRequest asked;
    asked.proxy = request.QueryInfoStatusCode(status) && status == 407;
    if (flags & FLAGS_ERROR_UI_FLAGS_GENERATE_DATA)
        asked.realm = Realm(request.QueryResponseHeader(asked.proxy ? "Proxy-Authenticate" : "WWW-Authenticate"));
    const std::optional<Credentials> given = prompt(asked);
    if (!given)
        return ERROR_CANCELLED;
    if (flags & FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS) {
        request.SetOption(asked.proxy ? INTERNET_OPTION_PROXY_USERNAME : INTERNET_OPTION_USERNAME, given->user);
        request.SetOption(asked.proxy ? INTERNET_OPTION_PROXY_PASSWORD : INTERNET_OPTION_PASSWORD, given->password);
    }
    return ERROR_INTERNET_FORCE_RETRY;
}

std::uint64_t MaxResponseBytes()
{
    return detail::NumberSetting("max_response_bytes", 16u << 20);
}

std::uint64_t MaxDownloadBytes()
{
    return detail::NumberSetting("max_download_bytes", std::uint64_t{1} << 30);
}

std::chrono::milliseconds AnswerTimeout()
{
    return std::chrono::milliseconds(detail::NumberSetting("answer_timeout_ms", 120000));
}

std::string ReadResponse(Request& request, std::uint64_t maxBytes)
{
    request.LimitResponse(maxBytes, AnswerTimeout());
    std::string body;
    char buffer[16384];
    while (const std::size_t n = request.Read(buffer, sizeof buffer))
        body.append(buffer, n);
    return body;
}

}  // namespace qbwin::inet
