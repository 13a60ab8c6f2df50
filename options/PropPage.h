// The options page: a composite control on dialog 21003 that the mail client's Options
// dialog creates by ProgID, sites and shows. It shows and stores the service account, the
// server (which switches the service host), three preferences and the enabled gateways,
// tests the typed account against the chosen server, and tells its site of each change.
#pragma once

#include <atomic>
#include <string>

#include "GwList.h"
#include "outlook/PropertyPage.h"
#include "qbwin/composite_control.h"
#include "qbwin/framework_lists.h"
#include "service/WebSvrAPI.h"

class CPropPage final : public qbwin::CCompositeControl,
                        public PropertyPage,
                        public qbwin::IOleObject,
                        public qbwin::IOleInPlaceObject,
                        public qbwin::IOleControl,
                        public CWebService {
public:
    CPropPage();
    ~CPropPage() override;

    // IUnknown, one identity for every interface.
    qbwin::HRESULT QueryInterface(qbwin::REFIID iid, void** out) override;
    qbwin::ULONG AddRef() override;
    qbwin::ULONG Release() override;

    // IDispatch: the page's members by name (Dirty, Apply, GetPageInfo) for late-bound callers.
    qbwin::HRESULT GetTypeInfoCount(qbwin::UINT* count) override;
    qbwin::HRESULT GetTypeInfo(qbwin::UINT index, qbwin::LCID locale, qbwin::ITypeInfo** out) override;
    qbwin::HRESULT GetIDsOfNames(qbwin::REFIID iid, qbwin::LPOLESTR* names, qbwin::UINT count, qbwin::LCID locale,
                                 qbwin::DISPID* ids) override;
    qbwin::HRESULT Invoke(qbwin::DISPID member, qbwin::REFIID iid, qbwin::LCID locale, qbwin::WORD flags,
                          qbwin::DISPPARAMS* params, qbwin::VARIANT* result, qbwin::EXCEPINFO* exception,
                          qbwin::UINT* argError) override;

    // PropertyPage.
    qbwin::HRESULT GetPageInfo(qbwin::BSTR* helpFile, qbwin::LONG* helpContext) override;
    qbwin::HRESULT get_Dirty(qbwin::VARIANT_BOOL* dirty) override;
    qbwin::HRESULT Apply() override;

    // IOleObject.
    qbwin::HRESULT SetClientSite(qbwin::IOleClientSite* site) override;
    qbwin::HRESULT GetClientSite(qbwin::IOleClientSite** site) override;
    qbwin::HRESULT Close(qbwin::DWORD saveOption) override;
    qbwin::HRESULT DoVerb(qbwin::LONG verb, const qbwin::MSG* msg, qbwin::IOleClientSite* site, qbwin::LONG index,
                          qbwin::HWND parent, const qbwin::RECT* rect) override;
    qbwin::HRESULT GetExtent(qbwin::DWORD aspect, qbwin::SIZEL* size) override;
    qbwin::HRESULT SetExtent(qbwin::DWORD aspect, const qbwin::SIZEL* size) override;
    qbwin::HRESULT GetMiscStatus(qbwin::DWORD aspect, qbwin::DWORD* status) override;

    // IOleInPlaceObject.
    qbwin::HRESULT GetWindow(qbwin::HWND* window) override;
    qbwin::HRESULT InPlaceDeactivate() override;
    qbwin::HRESULT SetObjectRects(const qbwin::RECT* position, const qbwin::RECT* clip) override;

    // IOleControl.
    qbwin::HRESULT OnAmbientPropertyChange(qbwin::DISPID id) override;

    // What Apply runs: stores everything the page shows, once the page has shown it.
    qbwin::HRESULT SaveSettings();
    void SetDirty();

    // The connection test of the Test button.
    qbwin::HRESULT OnTestClicked();

    // The gateway list and its part of Apply.
    void FillGatewayList();
    void SaveGateways();

    const CGwList& Gateways() const { return m_GwList; }
    bool IsInitialised() const { return m_bInitialised; }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;

private:
    void OnControlChanged();
    void OnMakeReceiptClicked();
    void OnServerChanged();
    void OnTestButton();
    void OnGatewayGetDispInfo(qbwin::NMHDR* header, qbwin::LRESULT* result);
    void OnGatewayClick(qbwin::NMHDR* header, qbwin::LRESULT* result);

    bool CreateStateImages();
    std::string SelectedServer() const;
    std::string ServerItem(qbwin::LRESULT index) const;
    // Zero when the account may be stored, else the string id of why not.
    static unsigned CheckAccount(const std::string& userName, const std::string& contextId);
    void ShowMessage(unsigned stringId);
    void SetTestStatus(unsigned stringId);

    std::atomic<qbwin::ULONG> m_cRef{0};
    qbwin::VARIANT_BOOL m_bDirty = qbwin::VARIANT_FALSE;
    qbwin::ComPtr<PropertyPageSite> m_pPageSite;
    bool m_bInitialised = false;
    // The window shows the stored values: only then does Apply store what it shows.
    bool m_bControlsFilled = false;
    // The gateway list was discovered whole: only then does Apply store Gateways.
    bool m_bGatewaysListed = false;
    // A connection test is under way (its boxes let messages through).
    bool m_bTesting = false;
    qbwin::SIZEL m_sizeExtent;
    CGwList m_GwList;
    qbwin::CImageList m_StateImages;
    qbwin::CListCtrl m_ListCtrl;
};
