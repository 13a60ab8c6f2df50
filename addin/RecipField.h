// A recipient's field, as a role parameter of a template names it ("Signer.FirstName" asks
// for the FirstName of the recipient who holds the role Signer). The field name comes from
// the service, so only the contact's text properties are read, and only as properties: a
// name that is not one of them, or that the contact answers with anything but text, fails.
#pragma once

#include <string>
#include <string_view>

#include "qbwin/com.h"
#include "service/Recip.h"

// Whether the name is one of the contact's text properties that a role parameter may read.
bool IsReadableContactField(std::string_view field);

// The field's text into `out` (untouched on failure). A recipient without a contact answers
// Email1Address, FullName (when it is not just the address), FirstName and LastName (the full
// name split at its first blank when neither is stored) from its own record; one with a
// contact asks the contact through the client's application object. E_FAIL when there is no
// text; the failing call's error otherwise.
qbwin::HRESULT GetRecipField(const CRecipID& recipient, std::string_view field, qbwin::IDispatch* application,
                             std::string& out);
