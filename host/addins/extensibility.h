// The interfaces through which the client drives its add-ins: the extensibility interface
// every add-in's connection object offers, and the ribbon extensibility interface of an add-in
// that puts controls on the ribbon. Both are duals: their IDispatch part comes first, then
// their own members in this order, which is the order of their vtable slots.
#pragma once

#include "qbwin/com.h"

namespace qbhost {

// How the add-in came to be connected.
enum ext_ConnectMode : qbwin::LONG {
    ext_cm_AfterStartup = 0,
    ext_cm_Startup = 1,
    ext_cm_External = 2,
    ext_cm_CommandLine = 3,
};

// Why it is being disconnected.
enum ext_DisconnectMode : qbwin::LONG {
    ext_dm_HostShutdown = 0,
    ext_dm_UserClosed = 1,
};

// Internal linkage on purpose: a library that includes this header (a test add-in) gets no
// unique symbol that would keep it from being unloaded.
constexpr qbwin::IID IID_IDTExtensibility2{0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};
constexpr qbwin::IID IID_IRibbonExtensibility{0x000C0396, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The control a ribbon callback is given: Id, Tag and Context (the window it sits in).
constexpr qbwin::IID IID_IRibbonControl{0x000C0395, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The custom arrays are never filled by this client: each points at a null array.
class IDTExtensibility2 : public qbwin::IDispatch {
public:
    virtual qbwin::HRESULT OnConnection(qbwin::IDispatch* application, ext_ConnectMode mode,
                                        qbwin::IDispatch* addInInstance, qbwin::SAFEARRAY** custom) = 0;
    virtual qbwin::HRESULT OnDisconnection(ext_DisconnectMode mode, qbwin::SAFEARRAY** custom) = 0;
    virtual qbwin::HRESULT OnAddInsUpdate(qbwin::SAFEARRAY** custom) = 0;
    virtual qbwin::HRESULT OnStartupComplete(qbwin::SAFEARRAY** custom) = 0;
    virtual qbwin::HRESULT OnBeginShutdown(qbwin::SAFEARRAY** custom) = 0;

protected:
    ~IDTExtensibility2() = default;
};

class IRibbonExtensibility : public qbwin::IDispatch {
public:
    // The custom UI document for the ribbon of one kind of window, as a new BSTR.
    virtual qbwin::HRESULT GetCustomUI(qbwin::BSTR ribbonId, qbwin::BSTR* xml) = 0;

protected:
    ~IRibbonExtensibility() = default;
};

}  // namespace qbhost
