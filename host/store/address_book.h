// The address book: mailboxes, distribution lists and the user's own identity with its proxy
// addresses, read from addressbook.json in the profile (the same file the platform's address
// book reads), together with the contacts of the mailbox, which the client offers as address
// entries too. A list's members are names resolved as a recipient's name is, so a list may
// hold another list, or itself.
//
//   { "Identity": "Ann Lee",
//     "Entries": [ { "Name": "Ann Lee", "AddressType": "EX", "Address": "/o=Org/cn=ann",
//                    "Proxies": ["SMTP:ann@example.test", "smtp:al@example.test"] },
//                  { "Name": "Team", "AddressType": "EX", "Address": "/o=Org/cn=team",
//                    "DisplayType": 1, "Members": ["Ann Lee", "bob@example.test"] } ] }
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/records.h"
#include "qbwin/errors.h"

namespace qbhost {

class MailStore;

struct BookEntry {
    EntryRecord entry;
    std::vector<std::string> proxies;
    std::vector<std::string> members;
};

class AddressBook {
public:
    // <profile>/addressbook.json
    static std::string DefaultPath();

    // A missing file is an empty book; one that is no address book gives E_FAIL.
    qbwin::HRESULT Load(const std::string& path);

    const BookEntry* Identity() const;
    // By name, address or proxy address, without regard to case.
    const BookEntry* Find(std::string_view name) const;

    // A recipient's name as the client resolves it: a contact with an e-mail address (by full
    // name, display name or address), an entry of the book, or else an SMTP address typed in.
    std::optional<EntryRecord> Resolve(std::string_view name, MailStore& store) const;
    // The members of a list, each resolved; a member that does not resolve is left out.
    std::vector<EntryRecord> MembersOf(const EntryRecord& list, MailStore& store) const;

private:
    std::vector<BookEntry> entries_;
    std::string identity_;
};

// The address entry the client makes of a contact: its entry id holds the contact's own from
// character 72 on.
EntryRecord ContactEntry(const ItemRecord& contact);
EntryRecord OneOffEntry(std::string_view name, std::string_view address);

}  // namespace qbhost
