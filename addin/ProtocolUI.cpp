#include "ProtocolUI.h"

#include <memory>
#include <new>
#include <string>

#include "DlgLogin.h"
#include "MapiSession.h"
#include "service/TemplateOps.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"

using namespace qbwin;

HRESULT CProtocolUI::Logon(CCredentials& credentials)
{
    credentials = CCredentials{};
    std::string url;
    HRESULT hr = CConfig().GetServiceUrl(url, kListTemplatesPath);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = OpenWebService(url)))
        return hr;

    CDlgLogin dialog;
    if (SUCCEEDED(CConfig().GetCredentials(credentials))) {
        dialog.m_strUserName = credentials.UserName;
        dialog.m_strContextId = credentials.ContextIdentifier;
        // A refused or failed silent check says nothing: the dialog, prefilled, is the answer.
        if (CProtocol::Logon(credentials) == S_OK)
            return S_OK;
    } else {
        std::string name, address;
        if (SUCCEEDED(CMapiSession().GetIdentity(name, address)))
            credentials.UserName = dialog.m_strUserName = address;
    }

    const INT_PTR result = dialog.DoModal();
    if (result == -1) {
        // The dialog never opened: that is a failure, not the user's choice.
        const LONG error = GetLastError();
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    if (result != IDOK)
        return kLogonCancelled;
    credentials.UserName = dialog.m_strUserName;
    credentials.ContextIdentifier = dialog.m_strContextId;
    if (dialog.m_bRemember)
        CConfig().SetCredentials(credentials, dialog.m_strServer);
    return S_OK;
}

HRESULT LogOnForCommand(IDispatch* application, CCredentials& credentials)
{
    if (!g_pProtocol) {
        std::unique_ptr<CProtocolUI> made(new (std::nothrow) CProtocolUI(application));
        if (!made)
            return E_OUTOFMEMORY;
        g_pProtocol = std::move(made);
    }
    auto* protocol = dynamic_cast<CProtocolUI*>(g_pProtocol.get());
    if (!protocol)
        return E_UNEXPECTED;
    const HRESULT hr = OpenConfiguredService();
    if (FAILED(hr))
        return hr;
    return protocol->Logon(credentials);
}
