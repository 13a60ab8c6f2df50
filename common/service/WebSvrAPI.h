// The process-wide client session of the signing service: one internet session and one HTTP
// connection to the service host, made once and reused by every operation until closed.
// Each library that links this code keeps its own set of the values below.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qbwin/errors.h"
#include "qbwin/inet.h"
#include "qbwin/window.h"

class CProtocol;

// A base of the event sinks and the options page; it has no behaviour of its own.
class CWebService {
public:
    virtual ~CWebService() = default;
};

class CWebSvrSession : public qbwin::inet::Session {
public:
    explicit CWebSvrSession(std::string_view userAgent);

    // Opens the process-wide HTTP connection to the server in use; 1 when made, else 0
    // (after an error box).
    int OpenConnection();

    void OnStatusCallback(qbwin::inet::DWORD_PTR context, qbwin::DWORD status, const void* info,
                          qbwin::DWORD infoLength) override;

private:
    // Nothing sets a window here, so connection progress goes nowhere.
    qbwin::HWND m_hStatusWnd{};
};

class CWebSvrAPI {
public:
    CWebSvrAPI();
    virtual ~CWebSvrAPI();
    CWebSvrAPI(const CWebSvrAPI&) = delete;
    CWebSvrAPI& operator=(const CWebSvrAPI&) = delete;

    // Closes the connection when it is open, then the session.
    void CloseSession();

    std::string m_strOpUrl;
    std::unique_ptr<CWebSvrSession> m_pSession;
    int m_bConnected = 0;
    std::string m_strUserAgent;
};

extern std::unique_ptr<CWebSvrAPI> g_pWebSvrAPI;
extern std::unique_ptr<qbwin::inet::Connection> g_pHttpConnection;
// The host the connection is (or will be) opened to; none after a disconnect.
extern std::optional<std::string> g_strServerInUse;
extern std::string g_strUrlHost;
extern std::string g_strUrlObject;
// Sent on the retry of a request answered with 401; nothing sets them.
extern std::string g_strHttpUser;
extern std::string g_strHttpPassword;
// The logon object; it must exist before OpenConfiguredService opens the service.
extern std::unique_ptr<CProtocol> g_pProtocol;

qbwin::HRESULT OpenWebService(std::string_view url);
void CloseWebService();
int ConnectService();
void DisconnectService();
void CloseConnection();
qbwin::HRESULT OpenConfiguredService();
void SplitServiceUrl(std::optional<std::string_view> url);
