#include "service/Protocol.h"

#include "service/TemplateOps.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"

using namespace qbwin;

CProtocol::~CProtocol()
{
    CloseWebService();
}

HRESULT CProtocol::Logon(const CCredentials& credentials)
{
    std::string url;
    HRESULT hr = CConfig().GetServiceUrl(url, kListTemplatesPath);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = OpenWebService(url)))
        return hr;
    OpListTemplates op(g_pWebSvrAPI->m_strOpUrl);
    op.m_Credentials = credentials;
    op.RunStep(0);
    hr = op.m_hrStatus;
    op.FreeTemplates();
    return hr;
}
