// The logon object: checks an account against the service with a ListTemplates call run in
// one go. Deleting it closes the service session, so the next opening reaches the current host.
#pragma once

#include "qbwin/errors.h"
#include "service/Credentials.h"

class CProtocol {
public:
    CProtocol() = default;
    virtual ~CProtocol();
    CProtocol(const CProtocol&) = delete;
    CProtocol& operator=(const CProtocol&) = delete;

    // 0 when the service accepted the user name and context identifier, else why not.
    virtual qbwin::HRESULT Logon(const CCredentials& credentials);
};
