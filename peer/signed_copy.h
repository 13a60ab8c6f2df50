// The signed copy of a completed document. The sandbox signs nothing: it marks the document.
// A stored PDF is sent as it is with a signature page object and a stamp comment appended
// after it (the original bytes come first, unchanged, so a client's copy can be compared with
// what it sent); any other document, or none, gets a one-page PDF of its own that names it.
#pragma once

#include <string>

#include "peer/document_store.h"

namespace qbpeer {

// Appended to a stored PDF.
std::string SignatureTail(const DocumentRecord& record);

// A whole PDF for a document that is not one.
std::string SignaturePdf(const DocumentRecord& record);

}  // namespace qbpeer
