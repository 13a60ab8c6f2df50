// Who is to sign a document. The service hears nothing of the mail's recipients: it knows its
// signers from the template's role parameters, whose tags read "Role.Field" ("Tenant.FirstName",
// "Manager.Email1Address"), and from the values the client filled into them for each role.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "peer/document_store.h"
#include "peer/sandbox_data.h"

namespace qbpeer {

// One signer per role, in the order the template first names it. The name is the role's
// FullName, else its FirstName and LastName; a role with neither a name nor an e-mail address
// submitted (an optional role left empty) has no signer.
std::vector<Signer> SignersOf(const TemplateRecord& templ,
                              const std::vector<std::pair<std::string, std::string>>& parameters);

}  // namespace qbpeer
