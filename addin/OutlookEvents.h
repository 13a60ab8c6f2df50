// COutlookEvents: the mail client's application events. Sends go on unchanged; when the
// Options dialog collects its pages, the options library's page is added by its ProgID.
#pragma once

#include "EventHandler.h"

class COutlookEvents : public CEventHandler {
public:
    COutlookEvents();

    qbwin::HRESULT Attach(qbwin::IUnknown* application) override;
    qbwin::HRESULT OnEvent(qbwin::DISPID id, qbwin::DISPPARAMS* params) override;
    qbwin::REFIID GetEventIID() const override;

    // The page's Add result; E_NOINTERFACE for an object that is no page collection.
    qbwin::HRESULT OnOptionsPagesAdd(qbwin::IDispatch* pages);
};
