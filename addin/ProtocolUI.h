// The add-in's logon object: it checks the stored account silently and, when there is none or
// the service refuses it, asks the user through the login dialog, which proves what was typed
// before it closes and can remember it.
#pragma once

#include "qbwin/com.h"
#include "qbwin/errors.h"
#include "service/Credentials.h"
#include "service/Protocol.h"

// What the prompting logon answers when the user closed the login dialog without a good check.
inline constexpr qbwin::HRESULT kLogonCancelled = 1223;  // ERROR_CANCELLED

class CProtocolUI : public CProtocol {
public:
    using CProtocol::CProtocol;

    // Fills `credentials` with an account the service accepted: S_OK; kLogonCancelled when the
    // user cancelled the dialog; otherwise the failure of building the service's address or of
    // opening the service, with no dialog shown. `credentials` is meaningful only with S_OK and
    // is emptied first (it is output only).
    qbwin::HRESULT Logon(CCredentials& credentials);

private:
    // The silent check of given credentials, kept for the prompting logon itself; a caller
    // holding a CProtocolUI always means the prompting one.
    using CProtocol::Logon;
};

// What a command does before it talks to the service: makes the process-wide logon object for
// the application when there is none yet (E_OUTOFMEMORY when it cannot; E_UNEXPECTED when the
// one there does not prompt), opens the configured service, then logs on with the prompt.
// The result and `credentials` are those of CProtocolUI::Logon, or the opening's failure.
qbwin::HRESULT LogOnForCommand(qbwin::IDispatch* application, CCredentials& credentials);
