#include "peer/document_service.h"

#include <filesystem>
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
    return TextAnswer(status, kTextType, std::move(text) + "\n");
}

std::string Page(const std::string& title, const std::string& content)
{
    return "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscaped(title) +
           "</title></head>\r\n<body><h1>" + HtmlEscaped(title) + "</h1>\r\n" + content + "</body></html>\r\n";
}

WebAnswer NotFound()
{
    return TextAnswer(404, kHtmlType, Page("404 - File or directory not found.", ""));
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

// Ids and tokens are the store's own hex: nothing in them needs encoding in a URL.
std::string PageUrl(const DocumentRecord& record)
{
    return "/Documents/DocumentDetails.aspx?0=" + record.id + "&1=" + record.authToken;
}

std::string Row(std::string_view name, const std::string& value)
{
    return "<tr><th>" + std::string(name) + "</th><td>" + HtmlEscaped(value) + "</td></tr>\r\n";
}

std::string SignersTable(const std::vector<Signer>& signers)
{
    if (signers.empty())
        return "<p>The template names no signers.</p>\r\n";
    std::string table = "<table class=\"signers\">\r\n<tr><th>Role</th><th>Name</th><th>E-mail</th></tr>\r\n";
    for (const Signer& signer : signers) {
        table += "<tr><td>" + HtmlEscaped(signer.role) + "</td><td>" + HtmlEscaped(signer.name) + "</td><td>" +
                 HtmlEscaped(signer.email) + "</td></tr>\r\n";
    }
    return table + "</table>\r\n";
}

// The form carries the document's own pair; the sign request is refused without it.
std::string SignForm(const DocumentRecord& record)
{
    return "<form method=\"post\" action=\"/Documents/DocumentDetails.aspx\">\r\n"
           "<input type=\"hidden\" name=\"0\" value=\"" + HtmlEscaped(record.id) + "\">\r\n"
           "<input type=\"hidden\" name=\"1\" value=\"" + HtmlEscaped(record.authToken) + "\">\r\n"
           "<button type=\"submit\">Sign the document</button>\r\n</form>\r\n";
}

std::string DocumentPage(const DocumentRecord& record)
{
    std::string content = "<table>\r\n" + Row("Status", record.status) + Row("Document", record.documentName) +
                          Row("Order number", record.orderNumber) + Row("Expires", record.expirationDate) +
                          Row("Template", record.templateId) + Row("Submitted by", record.userName) +
                          Row("Submitted", record.submitted) + Row("File type", record.fileType) +
                          Row("Size", std::to_string(record.size));
    if (!record.signedAt.empty())
        content += Row("Signed", record.signedAt);
    content += "</table>\r\n<h2>Signers</h2>\r\n" + SignersTable(record.signers);
    if (record.status == kInProgress)
        content += SignForm(record);
    if (record.status == kCompleted)
        content += "<p><a href=\"/documents/RetrievePdf.aspx?i=" + HtmlEscaped(record.id) +
                   "&amp;a=" + HtmlEscaped(record.authToken) + "\">Signed copy</a></p>\r\n";
    const std::string title = record.documentName.empty() ? "Document " + record.id : record.documentName;
    return Page(title, content);
}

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
    WebAnswer answer = TextAnswer(200, "application/pdf", {});
    std::optional<std::uint64_t> attachedSize;
    if (record->hasFile) {
        answer.file = store.DocumentFile(record->id);
        std::error_code ec;
        attachedSize = std::filesystem::file_size(answer.file, ec);
        if (ec)
            return Text(500, "The document cannot be read: " + ec.message() + ".");
        answer.fileSize = *attachedSize;
    }
    SignedCopyParts parts = SignedCopyPdf(*record, attachedSize);
    answer.head = std::move(parts.head);
    answer.body = std::move(parts.tail);
    return answer;
}

WebAnswer DetailsPage(const DocumentStore& store, std::string_view id, std::string_view token)
{
    std::optional<DocumentRecord> record = store.Authorized(id, token);
    if (!record)
        return NotFound();
    // What the next check will say; showing it changes nothing.
    ApplyExpiry(*record, LocalDate());
    return TextAnswer(200, kHtmlType, DocumentPage(*record));
}

WebAnswer SignOnPage(DocumentStore& store, std::string_view id, std::string_view token)
{
    std::optional<DocumentRecord> record;
    std::string error;
    switch (store.Sign(id, token, record, error)) {
    case SignResult::NotFound:
        return NotFound();
    case SignResult::Failed:
        return Text(500, "The document cannot be signed: " + error + ".");
    case SignResult::NotInProgress:
        return TextAnswer(409, kHtmlType,
                          Page("The document cannot be signed",
                               "<p>Its status is " + HtmlEscaped(record->status) + ".</p>\r\n<p><a href=\"" +
                                   HtmlEscaped(PageUrl(*record)) + "\">Back to the document</a></p>\r\n"));
    case SignResult::Signed:
        break;
    }
    WebAnswer answer = Text(303, "Signed.");
    answer.location = PageUrl(*record);
    return answer;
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
    return TextAnswer(200, "application/json", RecordJson(*record));
}

}  // namespace qbpeer
