// The saved copy of an item as a person can open it: a MIME message (RFC 5322 headers, a
// text part with the body, one base64 part per attachment with its stored bytes).
#pragma once

#include <ctime>
#include <string>

#include "host/store/mail_store.h"
#include "qbwin/errors.h"

namespace qbhost {

// The message text, or the error of an attachment that cannot be read.
qbwin::HRESULT ItemAsMime(const ItemRecord& item, const MailStore& store, std::time_t now, std::string& out);

}  // namespace qbhost
