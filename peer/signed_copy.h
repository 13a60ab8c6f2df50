// The signed copy of a completed document. The sandbox signs nothing: it hands out a one-page
// PDF that names the document, its status and its signers, with the file as it was submitted
// attached to it (an embedded file, its bytes unchanged, so a client's copy can be compared
// with what it sent). The file goes between a head and a tail and is never held in memory:
// head + file + tail is the whole PDF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "peer/document_store.h"

namespace qbpeer {

struct SignedCopyParts {
    std::string head;
    std::string tail;
};

// `attachedSize`: the size of the submitted file that goes between head and tail; none for a
// document without a file (head + tail alone is the PDF).
SignedCopyParts SignedCopyPdf(const DocumentRecord& record, std::optional<std::uint64_t> attachedSize);

}  // namespace qbpeer
