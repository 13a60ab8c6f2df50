// The template operations: ListTemplates, RetrieveTemplateInfo and ListParameters. Each has its
// endpoint path, its SOAPAction and its query element; the answer to a request body is either
// the operation's response or a SOAP fault saying what was wrong with it.
#pragma once

#include <string>
#include <string_view>

#include "peer/sandbox_data.h"
#include "peer/soap_request.h"

namespace qbpeer {

// Host part of every method namespace and SOAPAction; a build setting, independent of where
// the service runs.
extern const std::string_view kNamespaceHost;

enum class OperationKind { Template, Submit, CheckStatus };

struct Operation {
    std::string_view name;         // the SOAP method: "ListTemplates"
    std::string_view path;         // endpoint path, as the client writes it
    std::string_view query;        // its one query element: "TemplateListQuery"
    std::string_view contract;     // the service interface named in the SOAPAction
    bool namesTemplate;            // the query carries a TemplateId
    OperationKind kind = OperationKind::Template;
    std::string_view space = {};   // last part of the method namespace when not the name
};

// The operation served at an endpoint path. Matched as the service's web server does: letter
// case ignored, runs of "/" taken as one. Submit and SubmitWithFile share a path and are told
// apart by their SOAPAction (as sent, quoted); another action gives the first of them.
const Operation* FindOperation(std::string_view path, std::string_view soapAction = {});

// Lower case, one "/" for each run of them, so that every spelling of a path compares equal.
std::string CanonicalPath(std::string_view path);

std::string MethodNamespace(const Operation& operation);
std::string SoapAction(const Operation& operation);   // unquoted

struct SoapAnswer {
    int status = 200;              // 200, or 500 with a fault
    std::string body;
};

inline constexpr std::string_view kClientFault = "s:Client";

// A 500 answer with a client fault: the request was not one the service can serve.
SoapAnswer ClientFault(std::string_view text, std::string_view prefix);
// A name or value as the fault texts quote it.
std::string Quoted(std::string_view text);

// The answer to one request body of a template operation. `prefix` is the envelope prefix of the answer.
SoapAnswer Answer(const SandboxData& data, const Operation& operation, std::string_view body,
                  std::string_view prefix = "s");

}  // namespace qbpeer
