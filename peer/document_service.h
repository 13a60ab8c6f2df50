// What the service offers for a submitted document: CheckStatus over SOAP, the signed copy
// (GET documents/RetrievePdf.aspx?i=ID&a=TOKEN) and the status page
// (GET Documents/DocumentDetails.aspx?0=ID&1=TOKEN), each only to a client that holds the
// document's Id and AuthToken; and the admin interface that moves a document's status.
//
// The status page shows the document, its signers and its status, and while the document is
// in progress a form that signs it: a POST to the same path with the Id and the AuthToken as
// the form's fields "0" and "1". The token in the form is what a page of another site cannot
// know, so it cannot sign in the person's name; a GET never changes a document.
//
// A wrong Id or token is answered 404 everywhere (the same answer, so a guess learns nothing);
// the signed copy is answered 409 while the document is not "Completed", signing 409 once the
// document is no longer in progress.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "peer/document_store.h"
#include "peer/sandbox_data.h"
#include "peer/template_service.h"

namespace qbpeer {

struct WebAnswer {
    int status = 200;
    std::string contentType;
    std::string file;              // sent between head and body, when set
    std::uint64_t fileSize = 0;
    std::string body;              // sent after the file
    std::string head;              // sent first
    std::string location;          // a redirect's target

    std::uint64_t Size() const { return head.size() + fileSize + body.size(); }
};

// An answer that is one text.
inline WebAnswer TextAnswer(int status, std::string contentType, std::string body)
{
    WebAnswer answer;
    answer.status = status;
    answer.contentType = std::move(contentType);
    answer.body = std::move(body);
    return answer;
}

SoapAnswer AnswerCheckStatus(const SandboxData& data, DocumentStore& store, const Operation& operation,
                             std::string_view body, std::string_view prefix = "s");

// Paths matched as the service's web server does (letter case ignored, "/" runs as one).
bool IsSignedCopyPath(std::string_view path);
bool IsDetailsPath(std::string_view path);

WebAnswer SignedCopy(const DocumentStore& store, std::string_view id, std::string_view token);
WebAnswer DetailsPage(const DocumentStore& store, std::string_view id, std::string_view token);
// The sign form's POST: 303 back to the page once signed.
WebAnswer SignOnPage(DocumentStore& store, std::string_view id, std::string_view token);

// "/admin/documents/ID/status": the Id, or empty for any other path.
std::string AdminStatusId(std::string_view path);
// "/admin/documents/ID": the Id, or empty for any other path.
std::string AdminRecordId(std::string_view path);
WebAnswer AdminSetStatus(DocumentStore& store, std::string_view id, std::string_view status);
WebAnswer AdminRecord(const DocumentStore& store, std::string_view id);

std::string HtmlEscaped(std::string_view text);

}  // namespace qbpeer
