#include "settings/Config.h"

#include "qbwin/text.h"
#include "service/Credentials.h"

using namespace qbwin;

const char* const kSandboxHost = QB_SANDBOX_HOST;
const char* const kProductionHost = QB_PRODUCTION_HOST;

std::string g_strHost = QB_SANDBOX_HOST;
std::string g_strServicePath;

CConfig::CConfig()
{
    m_strVendorKey = "Quillbrook";
    m_strProductKey = "Quillbrook for Outlook";
    m_strDisplayName = "Parchmentia, Quillbrook Edition";
    // The add-in library's file name on this platform, removed from its registered path.
    m_strModuleFile = "libQuillpost.so";
    m_strProgID = "Quillbrook.OutlookAddin";
    m_strFriendlyName = "Quillbrook Add-in for Outlook";
    m_strClsid = "{70F2E603-48A4-4df7-B60A-AA85C4B70C7B}";
    LoadHost(g_strHost);
    g_strServicePath = "/documents/Services/Ledgerquick/v2/Ledgerquick.svc";
}

CConfig::~CConfig() = default;

void CConfig::SetCredentials(const CCredentials& credentials, std::optional<std::string_view> server)
{
    const std::string joined =
        text::Format("%s\t%s", credentials.UserName.c_str(), credentials.ContextIdentifier.c_str());
    SetEncrypted(joined, "Credentials");
    if (server) {
        const std::string label(*server);
        SetEncrypted(joined, text::Format("%sCredentials", label.c_str()));
        SetString("Server", label);
    }
}

HRESULT CConfig::GetCredentials(CCredentials& out, std::optional<std::string_view> server)
{
    const std::string name =
        server ? text::Format("%sCredentials", std::string(*server).c_str()) : std::string("Credentials");
    std::string joined;
    const HRESULT hr = GetEncrypted(name, joined);
    if (FAILED(hr))
        return hr;
    const auto tab = joined.find('\t');
    if (tab == std::string::npos)
        return E_FAIL;
    out.UserName = joined.substr(0, tab);
    out.ContextIdentifier = joined.substr(tab + 1);
    return S_OK;
}
