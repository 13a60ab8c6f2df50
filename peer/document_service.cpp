#include "peer/document_service.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "peer/signed_copy.h"
#include "peer/soap_request.h"
#include "peer/soap_response.h"

namespace qbpeer {

namespace {

constexpr const char* kHtmlType = "text/html; charset=utf-8";
constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr std::string_view kAdminPrefix = "/admin/documents/";

WebAnswer Text(int status, std::string text)
{
    return {status, kTextType, {}, 0, std::move(text) + "\n"};
}

std::string Page(const std::string& title, const std::string& content)
{
    return "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscaped(title) +
           "</title></head>\r\n<body><h1>" + HtmlEscaped(title) + "</h1>\r\n" + content + "</body></html>\r\n";
}

WebAnswer NotFound()
{
    return {404, kHtmlType, {}, 0, Page("404 - File or directory not found.", "")};
}

bool StartsWithPdf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[4] = {};
    return in.read(head, sizeof head) && std::string_view(head, sizeof head) == "%PDF";
}

// The id between the admin prefix and `suffix`; empty when the path is not of that shape.
std::string AdminId(std::string_view path, std::string_view suffix)
{
    if (!path.starts_with(kAdminPrefix) || !path.ends_with(suffix))
        return {};
    const std::string_view id = path.substr(kAdminPrefix.size(), path.size() - kAdminPrefix.size() - suffix.size());
    return id.find('/') == std::string_view::npos ? std::string(id) : std::string();
}

struct Check {
    std::string id;
    std::string token;
};

}  // namespace

std::string HtmlEscaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

SoapAnswer AnswerCheckStatus(const SandboxData& data, DocumentStore& store, const Operation& operation,
                             std::string_view body, std::string_view prefix)
{
    pugi::xml_document dom;
    std::string error;
    const pugi::xml_node method = LoadSoapEnvelope(body, dom, error);
    if (!method)
        return ClientFault(error, prefix);
    const std::string ns = MethodNamespace(operation);
    if (LocalName(method.name()) != operation.name)
        return ClientFault("The endpoint " + Quoted(operation.name) + " cannot process the method " +
                         Quoted(LocalName(method.name())) + ".",
                     prefix);
    if (NamespaceOf(method) != ns)
        return ClientFault("The CheckStatus element must be in the namespace " + Quoted(ns) + ", not " +
                         Quoted(NamespaceOf(method)) + ".",
                     prefix);
    const pugi::xml_node checks = FirstElement(method);
    if (!checks || LocalName(checks.name()) != "DocumentStatusChecks")
        return ClientFault("The CheckStatus element must hold a DocumentStatusChecks element.", prefix);

    // Every check is authorized before any is counted: a fault leaves every document as it was.
    std::vector<Check> wanted;
    for (pugi::xml_node check : checks.children()) {
        if (check.type() != pugi::node_element || LocalName(check.name()) != "DocumentStatusCheck")
            continue;
        Check c{check.attribute("Id").value(), check.attribute("AuthToken").value()};
        if (!store.Authorized(c.id, c.token))
            return ClientFault("The document " + Quoted(c.id) + " does not exist or its AuthToken is not valid.",
                               prefix);
        wanted.push_back(std::move(c));
    }
    if (wanted.empty())
        return ClientFault("The DocumentStatusChecks element holds no DocumentStatusCheck.", prefix);

    SoapWriter writer(prefix);
    pugi::xml_node results =
        writer.Payload("CheckStatusResponse", ns).append_child("DocumentStatusCheckResults");
    for (const Check& c : wanted) {
        const std::optional<DocumentRecord> record = store.Check(c.id, data.completeAfterChecks, error);
        if (!record)
            return {500, FaultEnvelope("s:Server", "The status cannot be read: " + error + ".", prefix)};
        pugi::xml_node result = results.append_child("DocumentStatusCheckResult");
        AddAttribute(result, "Id", record->id);
        AddAttribute(result, "StatusType", record->status);
    }
    return {200, writer.Text()};
}

bool IsSignedCopyPath(std::string_view path)
{
    return CanonicalPath(path) == "/documents/retrievepdf.aspx";
}

bool IsDetailsPath(std::string_view path)
{
    return CanonicalPath(path) == "/documents/documentdetails.aspx";
}

WebAnswer SignedCopy(const DocumentStore& store, std::string_view id, std::string_view token)
{
    const std::optional<DocumentRecord> record = store.Authorized(id, token);
    if (!record)
        return NotFound();
    if (record->status != kCompleted)
        return Text(409, "The document is not completed; its status is " + Quoted(record->status) + ".");
    WebAnswer answer{200, "application/pdf", {}, 0, {}};
    const std::string file = store.DocumentFile(record->id);
    if (record->hasFile && StartsWithPdf(file)) {
        std::error_code ec;
        answer.fileSize = std::filesystem::file_size(file, ec);
        if (ec)
            return Text(500, "The document cannot be read: " + ec.message() + ".");
        answer.file = file;
        answer.body = SignatureTail(*record);
    } else {
        answer.body = SignaturePdf(*record);
    }
    return answer;
}

WebAnswer DetailsPage(const DocumentStore& store, std::string_view id, std::string_view token)
{
    const std::optional<DocumentRecord> record = store.Authorized(id, token);
    if (!record)
        return NotFound();
    const auto row = [](std::string_view name, const std::string& value) {
        return "<tr><th>" + std::string(name) + "</th><td>" + HtmlEscaped(value) + "</td></tr>\r\n";
    };
    std::string content = "<table>\r\n" + row("Status", record->status) + row("Document", record->documentName) +
                          row("Order number", record->orderNumber) + row("Expires", record->expirationDate) +
                          row("Template", record->templateId) + row("Submitted by", record->userName) +
                          row("Submitted", record->submitted) + row("File type", record->fileType) +
                          row("Size", std::to_string(record->size)) + "</table>\r\n";
    if (record->status == kCompleted)
        content += "<p><a href=\"/documents/RetrievePdf.aspx?i=" + HtmlEscaped(record->id) +
                   "&amp;a=" + HtmlEscaped(record->authToken) + "\">Signed copy</a></p>\r\n";
    const std::string title = record->documentName.empty() ? "Document " + record->id : record->documentName;
    return {200, kHtmlType, {}, 0, Page(title, content)};
}

std::string AdminStatusId(std::string_view path)
{
    return AdminId(path, "/status");
}

std::string AdminRecordId(std::string_view path)
{
    return AdminId(path, "");
}

WebAnswer AdminSetStatus(DocumentStore& store, std::string_view id, std::string_view status)
{
    if (!store.Find(id))
        return Text(404, "No document " + Quoted(id) + ".");
    std::string error;
    if (const std::string invalid = DocumentStore::StatusError(status); !invalid.empty())
        return Text(400, "Cannot set the status: " + invalid + ".");
    if (!store.SetStatus(id, status, error))
        return Text(500, "Cannot set the status: " + error + ".");
    return Text(200, std::string(status));
}

WebAnswer AdminRecord(const DocumentStore& store, std::string_view id)
{
    const std::optional<DocumentRecord> record = store.Find(id);
    if (!record)
        return Text(404, "No document " + Quoted(id) + ".");
    return {200, "application/json", {}, 0, RecordJson(*record)};
}

}  // namespace qbpeer
