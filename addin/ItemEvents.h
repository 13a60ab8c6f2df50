// CItemEvents: follows one mail being composed in its own window, to let that window's
// record go when the window closes.
#pragma once

#include "EventHandler.h"

class CInspectorContext;

class CItemEvents : public CEventHandler {
public:
    explicit CItemEvents(CInspectorContext* context);

    qbwin::HRESULT Attach(qbwin::IUnknown* item) override;
    qbwin::HRESULT OnEvent(qbwin::DISPID id, qbwin::DISPPARAMS* params) override;
    qbwin::REFIID GetEventIID() const override;

    // The record goes before its sink does: it clears itself here first.
    void ForgetContext() { m_pContext = nullptr; }

private:
    CInspectorContext* m_pContext;  // not owned; the record owns this sink
};
