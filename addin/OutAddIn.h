// COutAddIn: the add-in's connection object, made by the class factory for the host. It holds
// the host's Application from OnConnection to OnDisconnection; at start-up it hooks the host's
// events, adds its Outlook-bar group and, on clients whose version sorts below "13", the
// explorer's bar with the sync button; it answers the ribbon's custom UI and callbacks; at
// shut-down it lets everything go again, so a second shut-down finds nothing to do.
//
// The IDispatch part of both interfaces serves the ribbon callbacks from one table, which
// GetIDsOfNames and Invoke both read.
#pragma once

#include <memory>

#include "Extensibility.h"
#include "automation/Dispatcher.h"
#include "qbwin/com_ptr.h"

class CCmdBar;
class CCmdBtn;
class CExplorerEvents;
class CMyInspectorsEvents;
class COutlookEvents;
class CWordEvents;

class COutAddIn : public IDTExtensibility2, public IDTRibbonExtensibility, public CDispatcher {
public:
    COutAddIn();
    virtual ~COutAddIn();
    COutAddIn(const COutAddIn&) = delete;
    COutAddIn& operator=(const COutAddIn&) = delete;

    qbwin::HRESULT QueryInterface(qbwin::REFIID iid, void** out) override;
    qbwin::ULONG AddRef() override;
    // The Release that reaches 0 counts the object out of the library and deletes it.
    qbwin::ULONG Release() override;
    qbwin::HRESULT GetTypeInfoCount(qbwin::UINT* count) override;
    qbwin::HRESULT GetTypeInfo(qbwin::UINT index, qbwin::LCID locale, qbwin::ITypeInfo** out) override;
    qbwin::HRESULT GetIDsOfNames(qbwin::REFIID iid, qbwin::LPOLESTR* names, qbwin::UINT count, qbwin::LCID locale,
                                 qbwin::DISPID* ids) override;
    // The ribbon callbacks; a callback's error is the answer.
    qbwin::HRESULT Invoke(qbwin::DISPID id, qbwin::REFIID iid, qbwin::LCID locale, qbwin::WORD flags,
                          qbwin::DISPPARAMS* params, qbwin::VARIANT* result, qbwin::EXCEPINFO* exception,
                          qbwin::UINT* argError) override;

    qbwin::HRESULT OnConnection(qbwin::IDispatch* application, ext_ConnectMode mode, qbwin::IDispatch* addInInstance,
                                qbwin::SAFEARRAY** custom) override;
    qbwin::HRESULT OnDisconnection(ext_DisconnectMode mode, qbwin::SAFEARRAY** custom) override;
    qbwin::HRESULT OnAddInsUpdate(qbwin::SAFEARRAY** custom) override;
    qbwin::HRESULT OnStartupComplete(qbwin::SAFEARRAY** custom) override;
    qbwin::HRESULT OnBeginShutdown(qbwin::SAFEARRAY** custom) override;

    // The same document for every ribbon id.
    qbwin::HRESULT GetCustomUI(qbwin::BSTR ribbonId, qbwin::BSTR* xml) override;

    // The ribbon's callbacks.
    qbwin::HRESULT SendClicked();
    qbwin::HRESULT SyncClicked();
    // The button image as a picture into result: E_POINTER for no result; E_FAIL (result
    // left empty) when the image cannot be read; else the picture's creation result.
    qbwin::HRESULT GetCustomImage(qbwin::VARIANT* result);

    qbwin::IDispatch* Application() const { return m_pApplication.Get(); }
    CMyInspectorsEvents* InspectorsSink() const { return m_pInspectorsEvents; }
    COutlookEvents* ApplicationSink() const { return m_pOutlookEvents; }
    CExplorerEvents* ExplorerSink() const { return m_pExplorerEvents; }
    CWordEvents* WordSink() const { return m_pWordEvents; }
    CCmdBar* ExplorerBar() const { return m_pExplorerBar.get(); }

private:
    void StartUp();
    void ShutDown();
    void HookWordEvents();
    void HookInspectors();
    void HookApplicationEvents();
    void HookExplorerEvents();
    void AddOutlookBarShortcuts();
    void CreateExplorerCommandBar();
    void RemoveOutlookBarGroup();
    // Prepares, runs and clears a one-shot ribbon command, which goes on every path.
    qbwin::HRESULT RunCommand(CCmdBtn& command);

    CWordEvents* m_pWordEvents = nullptr;
    qbwin::ULONG m_cRef = 0;
    qbwin::ComPtr<qbwin::IDispatch> m_pApplication;
    qbwin::ComPtr<qbwin::IDispatch> m_pGroups;
    qbwin::ComPtr<qbwin::IDispatch> m_pInspectors;
    CMyInspectorsEvents* m_pInspectorsEvents = nullptr;
    COutlookEvents* m_pOutlookEvents = nullptr;
    CExplorerEvents* m_pExplorerEvents = nullptr;
    std::unique_ptr<CCmdBar> m_pExplorerBar;
};
