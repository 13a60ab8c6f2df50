// The settings object of both libraries: CCfgBase with the product's names and the stored
// service credentials. A CConfig lives for one routine: construct it, make a few calls, let it go.
#pragma once

#include <optional>
#include <string_view>

#include "settings/CfgBase.h"

class CCredentials;

// Host names of the two service deployments; the options page stores one of them as Host.
extern const char* const kSandboxHost;
extern const char* const kProductionHost;

class CConfig : public CCfgBase {
public:
    CConfig();
    ~CConfig() override;

    virtual qbwin::HRESULT GetCredentials(CCredentials& out, std::optional<std::string_view> server = std::nullopt);
    virtual void SetCredentials(const CCredentials& credentials, std::optional<std::string_view> server = std::nullopt);
};
