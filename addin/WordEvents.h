// CWordEvents: the word processor's application events, when it is the add-in's host: the
// add-in's bar shows (and is enabled) exactly while the activated document shows a mail
// envelope.
#pragma once

#include "EventHandler.h"

class CWordEvents : public CEventHandler {
public:
    CWordEvents();

    qbwin::HRESULT Attach(qbwin::IUnknown* application) override;
    qbwin::HRESULT OnEvent(qbwin::DISPID id, qbwin::DISPPARAMS* params) override;
    qbwin::REFIID GetEventIID() const override;

    // The first failing call's error; S_OK once the bar is set.
    qbwin::HRESULT OnWindowActivate(qbwin::IDispatch* document);
};
