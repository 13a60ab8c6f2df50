// Submit and SubmitWithFile. The body arrives on disk; it is read once through the Data
// scanner, which decodes each document into a file of its own as it passes, and only the rest
// of the request is parsed as XML. A request the service cannot read gets a SOAP fault; a
// readable one gets one DocumentResult per document: its new Id and AuthToken, or the
// Exceptions that kept it from being accepted.
#pragma once

#include <string>
#include <string_view>

#include "peer/document_store.h"
#include "peer/sandbox_data.h"
#include "peer/template_service.h"

namespace qbpeer {

SoapAnswer AnswerSubmit(const SandboxData& data, DocumentStore& store, const Operation& operation,
                        const std::string& bodyFile, std::string_view prefix = "s");

}  // namespace qbpeer
