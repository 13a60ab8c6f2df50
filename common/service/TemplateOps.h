// The template calls of the service: the templates an account may use (also the credential
// check), the descriptive data of one template, and the parameters of one template.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "service/Credentials.h"
#include "service/Template.h"
#include "service/WebSvrOp.h"

inline constexpr std::string_view kListTemplatesPath =
    "Documents/Services/Ledgerquick/v2/Ledgerquick.svc/ListTemplates/text";
inline constexpr std::string_view kRetrieveTemplateInfoPath =
    "Documents/Services/Ledgerquick/v2/Ledgerquick.svc/RetrieveTemplateInfo/text";
inline constexpr std::string_view kListParamsPath =
    "Documents/Services/Ledgerquick/v2/Ledgerquick.svc/ListParameters/text";

class OpListTemplates : public CWebSvrOp {
public:
    explicit OpListTemplates(std::string_view url);

    int ParseResponse() override;
    int BuildRequest() override;

    // Deletes the listed templates; users that keep them move them out of the list first.
    void FreeTemplates();

    CCredentials m_Credentials;
    std::vector<std::unique_ptr<CTemplate>> m_Templates;
};

class OpRetrieveTemplateInfo : public CWebSvrOp {
public:
    explicit OpRetrieveTemplateInfo(std::string_view url);

    int ParseResponse() override;
    int BuildRequest() override;

    CCredentials m_Credentials;
    CTemplate* m_pTemplate = nullptr;  // refreshed in place; not owned
};

class OpListParams : public CWebSvrOp {
public:
    explicit OpListParams(std::string_view url);

    int ParseResponse() override;
    int BuildRequest() override;

    CCredentials m_Credentials;
    CTemplate* m_pTemplate = nullptr;  // the parameters are appended to it; not owned
};
