#include "peer/template_service.h"

#include <array>
#include <cctype>

#include "peer/soap_response.h"

namespace qbpeer {

const std::string_view kNamespaceHost = QB_SOAP_NAMESPACE_HOST;

SoapAnswer ClientFault(std::string_view text, std::string_view prefix)
{
    return {500, FaultEnvelope(kClientFault, text, prefix)};
}

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

namespace {

constexpr std::array<Operation, 6> kOperations = {{
    {"ListTemplates", "/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/ListTemplates/text",
     "TemplateListQuery", "IListTemplatesService", false},
    {"RetrieveTemplateInfo", "/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/RetrieveTemplateInfo/text",
     "TemplateInfoQuery", "IRetrieveTemplateInfoService", true},
    {"ListParameters", "/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/ListParameters/text",
     "ParameterListQuery", "IListParametersService", true},
    {"Submit", "/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/Submit/text", "Documents", "ISubmitService",
     false, OperationKind::Submit, "Submit"},
    {"SubmitWithFile", "/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/Submit/text", "Documents",
     "ISubmitService", false, OperationKind::Submit, "Submit"},
    {"CheckStatus", "/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/CheckStatus/text", "DocumentStatusChecks",
     "ICheckStatusService", false, OperationKind::CheckStatus},
}};

// The fields a request must name; an empty value is a value (the lookup then fails on it).
std::string MissingField(const Operation& operation, const SoapRequest& request)
{
    std::array<std::string_view, 3> required = {"ContextIdentifier", "UserName", "TemplateId"};
    const std::size_t count = operation.namesTemplate ? 3 : 2;
    for (std::size_t i = 0; i < count; ++i) {
        if (!request.QueryAttribute(required[i]))
            return std::string(required[i]);
    }
    return {};
}

// The request's shape against the operation's; empty when it fits.
std::string ShapeError(const Operation& operation, const SoapRequest& request)
{
    if (request.method != operation.name)
        return "The endpoint " + Quoted(operation.name) + " cannot process the method " +
               Quoted(request.method) + ".";
    const std::string ns = MethodNamespace(operation);
    if (request.methodNamespace != ns)
        return "The " + std::string(operation.name) + " element must be in the namespace " + Quoted(ns) +
               ", not " + Quoted(request.methodNamespace) + ".";
    if (request.query != operation.query)
        return "The " + std::string(operation.name) + " element must hold a " + std::string(operation.query) +
               ", not " + Quoted(request.query) + ".";
    if (const std::string missing = MissingField(operation, request); !missing.empty())
        return "The " + std::string(operation.query) + " has no " + missing + " attribute.";
    return {};
}

void AddFields(pugi::xml_node element, const TemplateRecord& record, const std::vector<std::string_view>& names)
{
    for (const std::string_view name : names) {
        for (const auto& [key, value] : record.attributes) {
            if (key == name)
                AddAttribute(element, key, value);
        }
    }
}

void WriteListing(SoapWriter& writer, const Operation& operation, const SandboxData& data, const Account& account)
{
    pugi::xml_node templates = writer.Payload("ListTemplatesResponse", MethodNamespace(operation))
                                   .append_child("TemplateListQueryResult")
                                   .append_child("Templates");
    for (const TemplateRecord* record : data.TemplatesOf(account))
        AddFields(templates.append_child("TemplateItem"), *record, kTemplateAttributes);
}

void WriteDetails(SoapWriter& writer, const Operation& operation, const TemplateRecord& record)
{
    pugi::xml_node metadata = writer.Payload("RetrieveTemplateInfoResponse", MethodNamespace(operation))
                                  .append_child("RetrieveTemplateInfoResult")
                                  .append_child("TemplateInfo")
                                  .append_child("Metadata");
    AddFields(metadata, record, kMetadataAttributes);
}

void WriteParameters(SoapWriter& writer, const Operation& operation, const TemplateRecord& record)
{
    pugi::xml_node parameters = writer.Payload("ListParametersResponse", MethodNamespace(operation))
                                    .append_child("ParameterListQueryResult")
                                    .append_child("Parameters");
    for (const Attributes& parameter : record.parameters) {
        pugi::xml_node item = parameters.append_child("TypedParameterItem");
        for (const auto& [name, value] : parameter)
            AddAttribute(item, name, value);
    }
}

}  // namespace

std::string CanonicalPath(std::string_view path)
{
    std::string canonical;
    canonical.reserve(path.size());
    for (const char c : path) {
        if (c == '/' && !canonical.empty() && canonical.back() == '/')
            continue;
        canonical += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return canonical;
}

const Operation* FindOperation(std::string_view path, std::string_view soapAction)
{
    const std::string wanted = CanonicalPath(path);
    const Operation* first = nullptr;
    for (const Operation& operation : kOperations) {
        if (CanonicalPath(operation.path) != wanted)
            continue;
        if (!first)
            first = &operation;
        if (soapAction == Quoted(SoapAction(operation)))
            return &operation;
    }
    return first;
}

std::string MethodNamespace(const Operation& operation)
{
    const std::string_view last = operation.space.empty() ? operation.name : operation.space;
    return "https://" + std::string(kNamespaceHost) + "/Services/Ledgerquick/" + std::string(last);
}

std::string SoapAction(const Operation& operation)
{
    return MethodNamespace(operation) + "/" + std::string(operation.contract) + "/" + std::string(operation.name);
}

SoapAnswer Answer(const SandboxData& data, const Operation& operation, std::string_view body, std::string_view prefix)
{
    const ParsedRequest parsed = ParseSoapRequest(body);
    if (!parsed.ok())
        return ClientFault(parsed.error, prefix);
    const SoapRequest& request = parsed.request;
    if (const std::string error = ShapeError(operation, request); !error.empty())
        return ClientFault(error, prefix);

    const Account* account =
        data.FindAccount(*request.QueryAttribute("UserName"), *request.QueryAttribute("ContextIdentifier"));
    if (!account)
        return ClientFault("The user name or the context identifier is not valid.", prefix);

    SoapWriter writer(prefix);
    if (!operation.namesTemplate) {
        WriteListing(writer, operation, data, *account);
        return {200, writer.Text()};
    }
    const std::string& id = *request.QueryAttribute("TemplateId");
    const TemplateRecord* record = data.FindTemplate(*account, id);
    if (!record)
        return ClientFault("No template with the id " + Quoted(id) + " is available to this account.", prefix);
    if (operation.name == "RetrieveTemplateInfo")
        WriteDetails(writer, operation, *record);
    else
        WriteParameters(writer, operation, *record);
    return {200, writer.Text()};
}

}  // namespace qbpeer
