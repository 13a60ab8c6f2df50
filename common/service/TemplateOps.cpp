#include "service/TemplateOps.h"

#include <initializer_list>
#include <utility>

#include "qbwin/text.h"
#include "service/SoapEnvelope.h"
#include "service/StepCaptions.h"

using namespace qbwin;

namespace {

const char* const kRequestingTemplates = "Requesting Templates";
const char* const kRequestingParams = "Requesting Parameters";
const char* const kVerified = "User Verified";
const char* const kParamsReceived = "Parameters Received";

struct Method {
    const char* name;
    const char* contract;
    bool xsdOnOwnLine;
};

const Method kListTemplates{"ListTemplates", "IListTemplatesService", false};
const Method kRetrieveTemplateInfo{"RetrieveTemplateInfo", "IRetrieveTemplateInfoService", true};
const Method kListParameters{"ListParameters", "IListParametersService", true};

void SetUp(CWebSvrOp& op, const char* name, const Method& method, const char* requesting, const char* done)
{
    op.m_strOpName = name;
    op.m_Captions = {kPreparing, kConnecting, requesting, kReceiving, kConfirming, done};
    op.m_strSoapAction = ServiceNamespace(method.name) + "/" + method.contract + "/" + method.name;
    op.m_strBodyPath = "/s:Envelope/s:Body";
    op.m_strFaultElement = "s:Fault";
}

std::string Query(const char* element, const CCredentials& credentials, const CTemplate* tmpl)
{
    std::string query = text::Format("<%s ContextIdentifier=\"%s\" UserName=\"%s\"", element,
                                     EscapeXmlAttribute(credentials.ContextIdentifier).c_str(),
                                     EscapeXmlAttribute(credentials.UserName).c_str());
    if (tmpl)
        query += text::Format(" TemplateId=\"%s\"", EscapeXmlAttribute(tmpl->Id).c_str());
    return query + " />";
}

}  // namespace

OpListTemplates::OpListTemplates(std::string_view url) : CWebSvrOp(url)
{
    SetUp(*this, "OpListTemplates", kListTemplates, kRequestingTemplates, kVerified);
}

int OpListTemplates::BuildRequest()
{
    m_strRequest = SoapRequest(kListTemplates.name, Query("TemplateListQuery", m_Credentials, nullptr),
                               kListTemplates.xsdOnOwnLine);
    return 1;
}

int OpListTemplates::ParseResponse()
{
    CXMLDoc& doc = *m_pResponseDoc;
    if (!SelectLevels({"ListTemplatesResponse", "TemplateListQueryResult", "Templates"}))
        return 0;
    ForEachElement("TemplateItem", [&] {
        auto tmpl = std::make_unique<CTemplate>();
        const std::pair<const char*, std::string*> fields[] = {
            {"Id", &tmpl->Id},
            {"Name", &tmpl->Name},
            {"Description", &tmpl->Description},
            {"Tag", &tmpl->Tag},
            {"CreationDate", &tmpl->CreationDate},
            {"Accessibility", &tmpl->Accessibility},
            {"Owner", &tmpl->Owner},
            {"ImmediatePresentment", &tmpl->ImmediatePresentment},
            {"PasswordRequired", &tmpl->PasswordRequired},
            {"DocumentTemplateType", &tmpl->DocumentTemplateType},
        };
        for (const auto& [name, field] : fields)
            GetAttribute(nullptr, doc, name, *field);
        m_Templates.push_back(std::move(tmpl));
        return true;
    });
    return m_hrStatus == S_OK;
}

void OpListTemplates::FreeTemplates()
{
    m_Templates.clear();
}

OpRetrieveTemplateInfo::OpRetrieveTemplateInfo(std::string_view url) : CWebSvrOp(url)
{
    SetUp(*this, "OpRetrieveTemplateInfo", kRetrieveTemplateInfo, kRequestingTemplates, kVerified);
}

int OpRetrieveTemplateInfo::BuildRequest()
{
    if (!m_pTemplate)
        return 0;
    m_strRequest = SoapRequest(kRetrieveTemplateInfo.name, Query("TemplateInfoQuery", m_Credentials, m_pTemplate),
                               kRetrieveTemplateInfo.xsdOnOwnLine);
    return 1;
}

int OpRetrieveTemplateInfo::ParseResponse()
{
    CXMLDoc& doc = *m_pResponseDoc;
    if (!m_pTemplate ||
        !SelectLevels({"RetrieveTemplateInfoResponse", "RetrieveTemplateInfoResult", "TemplateInfo", "Metadata"}))
        return 0;
    CTemplate& tmpl = *m_pTemplate;
    const std::pair<const char*, std::string*> fields[] = {
        {"Name", &tmpl.Name},
        {"Tag", &tmpl.Tag},
        {"Description", &tmpl.Description},
        {"CreationDate", &tmpl.CreationDate},
        {"Accessibility", &tmpl.Accessibility},
        {"Owner", &tmpl.Owner},
    };
    for (const auto& [name, field] : fields)
        GetAttribute(nullptr, doc, name, *field);
    return m_hrStatus == S_OK;
}

OpListParams::OpListParams(std::string_view url) : CWebSvrOp(url)
{
    SetUp(*this, "OpListParams", kListParameters, kRequestingParams, kParamsReceived);
}

int OpListParams::BuildRequest()
{
    if (!m_pTemplate)
        return 0;
    m_strRequest = SoapRequest(kListParameters.name, Query("ParameterListQuery", m_Credentials, m_pTemplate),
                               kListParameters.xsdOnOwnLine);
    return 1;
}

int OpListParams::ParseResponse()
{
    CXMLDoc& doc = *m_pResponseDoc;
    if (!m_pTemplate || !SelectLevels({"ListParametersResponse", "ParameterListQueryResult", "Parameters"}))
        return 0;
    // Past the hundredth parameter the rest are dropped.
    ForEachElement("TypedParameterItem", [&] {
        CTemplateParam param;
        GetAttribute(nullptr, doc, "Name", param.Name);
        GetAttribute(nullptr, doc, "Prompt", param.Prompt);
        GetAttribute(nullptr, doc, "Tag", param.Tag);
        std::string required;
        if (GetAttribute(nullptr, doc, "Required", required) == S_OK && required == "true")
            param.Required = 1;
        GetAttribute(nullptr, doc, "DefaultValue", param.DefaultValue);
        GetAttribute(nullptr, doc, "Regex", param.Regex);
        GetAttribute(nullptr, doc, "ValidationMessage", param.ValidationMessage);
        return m_pTemplate->AddParam(param);
    });
    return m_hrStatus == S_OK;
}
