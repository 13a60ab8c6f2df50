// Shared by the sandbox tests: a small data set, requests written the way the client writes
// them, and a raw socket exchange for what an HTTP client library would hide (chunk framing,
// a connection dropped mid-body).
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <string_view>

#include "peer/document_service.h"
#include "peer/sandbox_server.h"
#include "peer/template_service.h"

namespace peertest {

// One account that sees every template, one that sees only T-2, and a user name that needs
// escaping on the wire.
inline constexpr std::string_view kData = R"({
  "Accounts": [
    { "UserName": "ann \"the\" <a&b>", "ContextIdentifier": "ctx-1" },
    { "UserName": "bob", "ContextIdentifier": "ctx-2", "Templates": ["T-2"] }
  ],
  "Templates": [
    { "Id": "T-1", "Name": "Lease & Deposit", "Description": "Two signers", "Tag": "Legal",
      "CreationDate": "2011-03-04T05:06:07-05:00", "Accessibility": "Public", "Owner": "Legal",
      "ImmediatePresentment": "false", "PasswordRequired": "true", "DocumentTemplateType": "Upload",
      "Parameters": [
        { "Name": "Tenant", "Prompt": "Tenant's first name", "Tag": "Tenant.FirstName", "Required": true },
        { "Name": "Term", "Prompt": "Term", "Required": "TRUE", "DefaultValue": "1 year", "Regex": "1 year|2 years" },
        { "Name": "Note", "Tag": "Email_Text" }
      ] },
    { "Id": "T-2", "Name": "Receipt", "Owner": "Front Desk" }
  ]
})";

inline const char* const kUser = "ann \"the\" <a&b>";
inline const char* const kContext = "ctx-1";

struct Endpoint {
    const char* method;
    const char* query;
    const char* contract;
};

inline const Endpoint kListTemplates = {"ListTemplates", "TemplateListQuery", "IListTemplatesService"};
inline const Endpoint kRetrieveInfo = {"RetrieveTemplateInfo", "TemplateInfoQuery", "IRetrieveTemplateInfoService"};
inline const Endpoint kListParameters = {"ListParameters", "ParameterListQuery", "IListParametersService"};

inline std::string PathOf(const Endpoint& e)
{
    return std::string("/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/") + e.method + "/text";
}

inline std::string NamespaceOf(const Endpoint& e)
{
    return "https://" + std::string(qbpeer::kNamespaceHost) + "/Services/Ledgerquick/" + e.method;
}

inline std::string ActionOf(const Endpoint& e)
{
    return "\"" + NamespaceOf(e) + "/" + e.contract + "/" + e.method + "\"";
}

// The envelope as the client writes it, around one query line.
inline std::string Envelope(const Endpoint& e, const std::string& query)
{
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
                       "<s:Body xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n<") +
           e.method + " xmlns=\"" + NamespaceOf(e) + "\">\n" + query + "\n</" + e.method +
           ">\n</s:Body>\n</s:Envelope>";
}

inline std::string Request(const Endpoint& e, std::string_view user = kUser, std::string_view context = kContext,
                           std::string_view templateId = "")
{
    std::string query = std::string("<") + e.query + " ContextIdentifier=\"" + qbpeer::HtmlEscaped(context) +
                        "\" UserName=\"" + qbpeer::HtmlEscaped(user) + "\"";
    if (e.method != kListTemplates.method)
        query += " TemplateId=\"" + qbpeer::HtmlEscaped(templateId) + "\"";
    return Envelope(e, query + " />");
}

qbpeer::SandboxData TestData();

// A socket connected to the loopback port, or -1.
int ConnectLoopback(int port);

// The whole response as bytes, up to the server closing the connection (or 10 s). With
// `endRequest` the client closes its side once the request is sent, as a client gone mid-body.
std::string RawExchange(int port, const std::string& request, bool endRequest = false);

// A started sandbox on an ephemeral loopback port, stopped with the test.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer({}); }
    void StartServer(qbpeer::ServerOptions options);

    httplib::Result Post(const Endpoint& e, const std::string& body);
    httplib::Result Post(const std::string& path, const std::string& body, const std::string& action,
                         const std::string& contentType = "text/xml; charset=utf-8");
    // The body in pieces of `piece` bytes, chunked, without a length, on a new connection.
    httplib::Result PostChunked(const std::string& path, const std::string& body, const std::string& action,
                                std::size_t piece);
    std::unique_ptr<httplib::Client> NewClient() const;
    // What the admin interface asks of a client: the run's token.
    httplib::Headers AdminHeaders() const;

    std::unique_ptr<qbpeer::SandboxServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

// The faultstring of a fault answer, or "<no fault>".
std::string FaultString(const std::string& body);

// The quillbrook-sandbox program, built beside the test binaries.
std::string SandboxProgram();

}  // namespace peertest
