// CEventHandler: the base of every event sink, connected to exactly one connection point of
// its source. A sink starts unconnected; Attach connects it, Detach (or destruction)
// disconnects it again, which lets go of the connection point's reference, so that the
// owner's Release then deletes a reference-counted sink.
#pragma once

#include "DispatchObject.h"
#include "qbwin/com_ptr.h"
#include "service/WebSvrAPI.h"

class CEventHandler : public CWebService, public CDispatchObject {
public:
    explicit CEventHandler(const CEventEntry* events) : CDispatchObject(events) {}
    ~CEventHandler() override;

    // Connects to the source; each sink offers its own source.
    virtual qbwin::HRESULT Attach(qbwin::IUnknown* source) = 0;
    // Unadvises and lets go of the connection point; nothing when unconnected.
    virtual void Detach();

    bool IsConnected() const { return static_cast<bool>(m_pConnectionPoint); }
    // The host's Application, set by the creator; the sink holds no reference of its own
    // (the add-in object holds it while connected).
    void SetApplication(qbwin::IDispatch* application) { m_pApplication = application; }

protected:
    // The connection every Attach makes: the source's connection point for GetEventIID,
    // advised with this sink. The source's error when it has no container, no such point,
    // or refuses the sink; the sink stays unconnected then.
    qbwin::HRESULT Advise(qbwin::IUnknown* source);

    qbwin::IDispatch* m_pApplication = nullptr;

private:
    qbwin::ComPtr<qbwin::IConnectionPoint> m_pConnectionPoint;
    qbwin::DWORD m_dwCookie = 0;
};
