// The store as a person reads it in the client: each folder with its items, and each receipt
// with its document's status, as a table.
#pragma once

#include <ostream>

#include "host/store/mail_store.h"

namespace qbsim {

void ListStore(qbhost::MailStore& store, std::ostream& out);

}  // namespace qbsim
