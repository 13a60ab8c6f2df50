#include "service/WebSvrAPI.h"

#include "qbwin/msgbox.h"
#include "service/Protocol.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

constexpr UINT kStatusMessage = WM_USER + 1;

}  // namespace

// Destroyed in reverse order at exit: the logon object first (it closes the holder), then the
// holder, whose destructor still finds the connection and the server in use.
std::unique_ptr<inet::Connection> g_pHttpConnection;
std::optional<std::string> g_strServerInUse;
std::string g_strUrlHost;
std::string g_strUrlObject;
std::string g_strHttpUser;
std::string g_strHttpPassword;
std::unique_ptr<CWebSvrAPI> g_pWebSvrAPI;
std::unique_ptr<CProtocol> g_pProtocol;

CWebSvrSession::CWebSvrSession(std::string_view userAgent)
    : inet::Session(userAgent, 1, inet::INTERNET_OPEN_TYPE_PRECONFIG)
{
}

int CWebSvrSession::OpenConnection()
{
    EnableStatusCallback(true);
    m_hStatusWnd = HWND{};
    const std::uint16_t port = CConfig().GetPort();
    if (!g_strServerInUse)
        g_strServerInUse = g_strHost;
    try {
        g_pHttpConnection = GetHttpConnection(*g_strServerInUse, port);
    } catch (const inet::InternetException& e) {
        const std::string text = inet::InternetErrorMessage(e.error());
        MessageBox(HWND{}, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return g_pHttpConnection ? 1 : 0;
}

void CWebSvrSession::OnStatusCallback(inet::DWORD_PTR, DWORD status, const void*, DWORD)
{
    if (m_hStatusWnd)
        PostMessage(m_hStatusWnd, kStatusMessage, 1, static_cast<LPARAM>(status));
}

CWebSvrAPI::CWebSvrAPI() : m_strUserAgent("Parchmentia/1.2") {}

CWebSvrAPI::~CWebSvrAPI()
{
    if (m_pSession)
        CloseSession();
}

void CWebSvrAPI::CloseSession()
{
    if (m_bConnected) {
        CloseConnection();
        m_bConnected = 0;
    }
    m_pSession.reset();
}

HRESULT OpenWebService(std::string_view url)
{
    if (!g_pWebSvrAPI) {
        try {
            g_pWebSvrAPI = std::make_unique<CWebSvrAPI>();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    if (!ConnectService())
        return E_FAIL;
    g_pWebSvrAPI->m_strOpUrl = url;
    return S_OK;
}

void CloseWebService()
{
    if (!g_pWebSvrAPI)
        return;
    DisconnectService();
    g_pWebSvrAPI.reset();
}

int ConnectService()
{
    if (!g_pWebSvrAPI)
        return 0;
    CWebSvrAPI& api = *g_pWebSvrAPI;
    if (api.m_bConnected && api.m_pSession)
        return 1;
    if (!api.m_pSession) {
        try {
            api.m_pSession = std::make_unique<CWebSvrSession>(api.m_strUserAgent);
        } catch (const inet::InternetException&) {
            return 0;
        }
    }
    if (!api.m_pSession->OpenConnection())
        return 0;
    api.m_bConnected = 1;
    return 1;
}

void DisconnectService()
{
    if (!g_pWebSvrAPI)
        return;
    g_pWebSvrAPI->CloseSession();
    g_pWebSvrAPI->m_strOpUrl.clear();
}

void CloseConnection()
{
    if (g_pHttpConnection) {
        g_pHttpConnection->Close();
        g_pHttpConnection.reset();
    }
    g_strServerInUse.reset();
}

HRESULT OpenConfiguredService()
{
    if (!g_pProtocol)
        return E_INVALIDARG;
    std::string url;
    const HRESULT hr = CConfig().GetServiceUrl(url);
    if (FAILED(hr))
        return hr;
    return OpenWebService(url);
}

void SplitServiceUrl(std::optional<std::string_view> url)
{
    if (!url)
        return;
    std::string_view rest = *url;
    if (const auto scheme = rest.find("//"); scheme != std::string_view::npos)
        rest.remove_prefix(scheme + 2);
    const auto slash = rest.find('/');
    g_strUrlHost = slash == std::string_view::npos ? std::string() : std::string(rest.substr(0, slash));
    g_strUrlObject = slash == std::string_view::npos ? std::string(rest) : std::string(rest.substr(slash));
    g_strServerInUse = g_strUrlHost;
}
