// The logon object: checks an account against the service with a ListTemplates call run in
// one go. Deleting it closes the service session, so the next opening reaches the current host.
#pragma once

#include "qbwin/com.h"
#include "qbwin/com_ptr.h"
#include "qbwin/errors.h"
#include "service/Credentials.h"

class CProtocol {
public:
    // The host application's automation object: the add-in's commands pass the mail client's
    // Application, so a prompting logon can reach it; the options library passes none.
    explicit CProtocol(qbwin::IDispatch* application = nullptr) : m_pApplication(application) {}
    virtual ~CProtocol();
    CProtocol(const CProtocol&) = delete;
    CProtocol& operator=(const CProtocol&) = delete;

    // 0 when the service accepted the user name and context identifier, else why not.
    virtual qbwin::HRESULT Logon(const CCredentials& credentials);

    qbwin::IDispatch* Application() const { return m_pApplication.Get(); }

protected:
    qbwin::ComPtr<qbwin::IDispatch> m_pApplication;
};
