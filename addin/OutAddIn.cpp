#include "OutAddIn.h"

#include <utility>

#include "AddinModule.h"
#include "AddinState.h"
#include "CmdBar.h"
#include "DispatchObject.h"
#include "ExplorerEvents.h"
#include "InspectorsEvents.h"
#include "ModuleState.h"
#include "OutlookEvents.h"
#include "Resource.h"
#include "WordEvents.h"
#include "service/Protocol.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"

using namespace qbwin;


namespace {

constexpr DISPID kSendClicked = 1;
constexpr DISPID kSyncClicked = 2;
constexpr DISPID kGetCustomImage = 3;

const CEventEntry kRibbonCallbacks[] = {
    {kSendClicked, 1, "pcmSendClicked"},
    {kSyncClicked, 1, "pcmSyncClicked"},
    {kGetCustomImage, 1, "GetCustomImage"},
    {0, 0, nullptr},
};

// A sink made for the add-in: the add-in's reference, then connected to its source.
template <typename Sink>
Sink* Hook(Sink* sink, IDispatch* application, IUnknown* source)
{
    sink->SetApplication(application);
    sink->AddRef();
    sink->Attach(source);
    return sink;
}

// Disconnects the sink and lets the add-in's reference go, which deletes it.
template <typename Sink>
void Unhook(Sink*& sink)
{
    if (Sink* held = std::exchange(sink, nullptr)) {
        held->Detach();
        held->Release();
    }
}

}  // namespace

COutAddIn::COutAddIn() = default;

COutAddIn::~COutAddIn() = default;

HRESULT COutAddIn::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IDTExtensibility2 || iid == IID_IUnknown || iid == IID_IDispatch) {
        *out = static_cast<IDTExtensibility2*>(this);
    } else if (iid == IID_IRibbonExtensibility) {
        g_bRibbonInUse = 1;
        *out = static_cast<IDTRibbonExtensibility*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG COutAddIn::AddRef() { return ++m_cRef; }

ULONG COutAddIn::Release()
{
    const ULONG left = --m_cRef;
    if (left == 0) {
        --g_nLiveObjects;
        delete this;
    }
    return left;
}

HRESULT COutAddIn::GetTypeInfoCount(UINT*) { return E_FAIL; }

HRESULT COutAddIn::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_FAIL; }

HRESULT COutAddIn::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    return LookUpEventName(kRibbonCallbacks, iid, names, count, ids);
}

HRESULT COutAddIn::Invoke(DISPID id, REFIID iid, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                          UINT*)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    const CEventEntry* entry = FindEventEntry(kRibbonCallbacks, id);
    if (!entry)
        return DISP_E_MEMBERNOTFOUND;
    if (!params)
        return E_POINTER;
    if (params->cArgs != entry->argCount)
        return DISP_E_BADPARAMCOUNT;
    // The callback's one argument, the ribbon control, is not needed.
    const CAddinModuleState state;
    switch (id) {
    case kSendClicked:
        return SendClicked();
    case kSyncClicked:
        return SyncClicked();
    default:
        return GetCustomImage(result);
    }
}

HRESULT COutAddIn::OnConnection(IDispatch* application, ext_ConnectMode, IDispatch*, SAFEARRAY**)
{
    if (!application)
        return E_POINTER;
    // A second connection without a disconnection in between replaces the first object.
    m_pApplication = ComPtr<IDispatch>(application);
    return S_OK;
}

HRESULT COutAddIn::OnDisconnection(ext_DisconnectMode mode, SAFEARRAY**)
{
    const CAddinModuleState state;
    if (mode != ext_dm_HostShutdown)
        ShutDown();
    m_pApplication.Reset();
    return S_OK;
}

HRESULT COutAddIn::OnAddInsUpdate(SAFEARRAY**) { return S_OK; }

HRESULT COutAddIn::OnStartupComplete(SAFEARRAY**)
{
    const CAddinModuleState state;
    StartUp();
    return S_OK;
}

HRESULT COutAddIn::OnBeginShutdown(SAFEARRAY**)
{
    const CAddinModuleState state;
    ShutDown();
    return S_OK;
}

HRESULT COutAddIn::GetCustomUI(BSTR, BSTR* xml)
{
    if (!xml)
        return E_POINTER;
    *xml = BstrFromUtf8(LoadAddinString(IDS_CUSTOM_UI));
    return *xml ? S_OK : E_OUTOFMEMORY;
}

void COutAddIn::StartUp()
{
    if (!m_pApplication)
        return;
    Variant name;
    if (GetProperty(m_pApplication.Get(), u"Name", name.Put()) != S_OK)
        return;
    std::string host;
    if (!name.ToText(host) || host != "Outlook") {
        HookWordEvents();
        return;
    }
    HookInspectors();
    HookApplicationEvents();
    AddOutlookBarShortcuts();
    if (OutlookVersionBelow(GetOutlookVersion(), "13")) {
        CreateExplorerCommandBar();
        HookExplorerEvents();
    }
}

void COutAddIn::HookWordEvents()
{
    if (!m_pWordEvents)
        m_pWordEvents = Hook(new CWordEvents, m_pApplication.Get(), m_pApplication.Get());
}

void COutAddIn::HookInspectors()
{
    Variant inspectors;
    if (FAILED(GetProperty(m_pApplication.Get(), u"Inspectors", inspectors.Put())) || !ObjectIn(inspectors.Get()) ||
        m_pInspectorsEvents)
        return;
    m_pInspectors = ComPtr<IDispatch>(ObjectIn(inspectors.Get()));
    m_pInspectorsEvents = Hook(new CMyInspectorsEvents, m_pApplication.Get(), m_pInspectors.Get());
}

void COutAddIn::HookApplicationEvents()
{
    if (!m_pOutlookEvents)
        m_pOutlookEvents = Hook(new COutlookEvents, m_pApplication.Get(), m_pApplication.Get());
}

void COutAddIn::HookExplorerEvents()
{
    Variant explorer;
    if (FAILED(CallMethod(m_pApplication.Get(), u"ActiveExplorer", 0, nullptr, explorer.Put())) ||
        !ObjectIn(explorer.Get()) || m_pExplorerEvents)
        return;
    m_pExplorerEvents = Hook(new CExplorerEvents(&m_pExplorerBar), m_pApplication.Get(), ObjectIn(explorer.Get()));
}

void COutAddIn::ShutDown()
{
    if (m_pGroups) {
        RemoveOutlookBarGroup();
        m_pGroups.Reset();
    }
    Unhook(m_pInspectorsEvents);
    Unhook(m_pOutlookEvents);
    Unhook(m_pExplorerEvents);
    Unhook(m_pWordEvents);
    m_pInspectors.Reset();
    m_pExplorerBar.reset();
    if (g_pProtocol) {
        if (g_pWebSvrAPI) {
            DisconnectService();
            g_pWebSvrAPI.reset();
        }
        g_pProtocol.reset();
    }
}
