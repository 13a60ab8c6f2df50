// What the send command tells the gateway plug-ins about a document the service accepted: the
// senddocs notice (its status page, subject, recipients and documents) sent to each plug-in
// listed in the Gateways setting, and the result texts they answer.
#pragma once

#include <string>
#include <string_view>

#include "service/SubmitOps.h"

inline constexpr const char* kActivitySubject = "Quillbrook Document Sent";

// The senddocs notice of the operation, one line without a declaration. Every value is
// written as XML text, so the notice is well-formed whatever the mail holds.
void BuildSendDocsXml(std::string& out, const OpSendDoc& op);

// Tells each gateway of the list (CLSID texts, each ended by a TAB) in order and answers the
// result texts of their replies, joined without separator. A plug-in that cannot be made or
// does not answer S_OK is passed over without a word.
std::string TellGateways(std::string_view gateways, const OpSendDoc& op);
