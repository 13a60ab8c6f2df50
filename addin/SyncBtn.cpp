#include "SyncBtn.h"

#include <memory>
#include <new>

#include "CommandGuard.h"
#include "DlgSync.h"
#include "ProtocolUI.h"
#include "SendBtn.h"
#include "SyncSource.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"

using namespace qbwin;

CSyncBtn::CSyncBtn(unsigned faceId, unsigned maskId, unsigned captionId) : CCmdBtn(faceId, maskId, captionId) {}

CSyncBtn::~CSyncBtn() = default;

bool CSyncBtn::CanExecute()
{
    if (CCommandGuard::CommandRunning())
        return false;
    return !IsOffline(m_pApplication);
}

HRESULT CSyncBtn::Execute()
{
    const CCommandGuard guard;
    if (guard.Held())
        SyncReceipts(m_pApplication);
    return S_OK;
}

HRESULT SyncReceipts(IDispatch* application)
{
    if (IsOffline(application))
        return S_FALSE;
    CSyncSource source;
    if (const HRESULT hr = ReadSyncSource(application, source); FAILED(hr))
        return hr;
    CCredentials credentials;
    if (const HRESULT hr = LogOnForCommand(application, credentials); hr != S_OK)
        return hr;
    // The rows' operations take their own paths from the service's base address.
    std::string url;
    if (const HRESULT hr = CConfig().GetServiceUrl(url); FAILED(hr))
        return hr;
    if (g_pWebSvrAPI)
        CloseWebService();
    if (const HRESULT hr = OpenWebService(url); FAILED(hr))
        return hr;

    std::unique_ptr<CDlgSync> dialog(new (std::nothrow) CDlgSync);
    if (!dialog)
        return E_OUTOFMEMORY;
    dialog->m_vtNameSpace = source.nameSpace;
    dialog->m_vtFolder = source.folder;
    dialog->m_vtItems = source.items;
    dialog->m_vtSelection = source.selection;
    dialog->m_nSelectionCount = source.count;
    dialog->m_Credentials = credentials;
    dialog->m_pWebSvrAPI = g_pWebSvrAPI.get();
    dialog->m_nKind = source.kind;
    if (dialog->DoModal() == -1) {
        const LONG error = GetLastError();
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    return S_OK;
}
