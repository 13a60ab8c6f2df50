// What the service offers for a submitted document: CheckStatus over SOAP, the signed copy
// (GET documents/RetrievePdf.aspx?i=ID&a=TOKEN) and the status page
// (GET Documents/DocumentDetails.aspx?0=ID&1=TOKEN), each only to a client that holds the
// document's Id and AuthToken; and the admin interface that moves a document's status.
//
// The signed copy is answered 404 for an unknown Id or a wrong token (the same answer, so a
// guess learns nothing) and 409 while the document is not "Completed".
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
    std::string file;              // sent first, when set
    std::uint64_t fileSize = 0;
    std::string body;              // sent after the file

    std::uint64_t Size() const { return fileSize + body.size(); }
};

SoapAnswer AnswerCheckStatus(const SandboxData& data, DocumentStore& store, const Operation& operation,
                             std::string_view body, std::string_view prefix = "s");

// Paths matched as the service's web server does (letter case ignored, "/" runs as one).
bool IsSignedCopyPath(std::string_view path);
bool IsDetailsPath(std::string_view path);

WebAnswer SignedCopy(const DocumentStore& store, std::string_view id, std::string_view token);
WebAnswer DetailsPage(const DocumentStore& store, std::string_view id, std::string_view token);

// "/admin/documents/ID/status": the Id, or empty for any other path.
std::string AdminStatusId(std::string_view path);
// "/admin/documents/ID": the Id, or empty for any other path.
std::string AdminRecordId(std::string_view path);
WebAnswer AdminSetStatus(DocumentStore& store, std::string_view id, std::string_view status);
WebAnswer AdminRecord(const DocumentStore& store, std::string_view id);

std::string HtmlEscaped(std::string_view text);

}  // namespace qbpeer
