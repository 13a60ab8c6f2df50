// Recipients of the mail being sent for signature.
#pragma once

#include <cstdint>
#include <string>

class CRecipID {
public:
    virtual ~CRecipID() = default;

    // Sets the full name and, unless both are already known, splits it into first and last
    // name: "Doe, John" becomes John / Doe (shown as "John Doe"), "John Ronald Doe" becomes
    // John / Ronald Doe. A null text changes nothing.
    void SetFullName(const char* text);

    std::string FirstName;
    std::string LastName;
    std::string FullName;
    std::string EmailAddress;
    std::string EntryID;
};

class CRecip {
public:
    enum Kind : std::int32_t { To = 1, Cc = 2, Bcc = 3 };

    CRecipID Identity;
    std::string Role;
    std::int32_t RecipKind = To;
};
