// The service account: a user name and a context identifier (the service knows no password).
#pragma once

#include <string>

class CCredentials {
public:
    std::string UserName;
    std::string ContextIdentifier;
};
