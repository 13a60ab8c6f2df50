// The profile's address book as one session sees it: the entries of addressbook.json and the
// containers made over them. Read once at logon, then shared, unchanged, by what the session
// opens.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "properties.h"

namespace qbwin::mapi_detail {

struct BookEntry {
    std::string name;
    std::string addressType;
    std::string address;
    LONG displayType = DT_MAILUSER;
    std::vector<std::string> proxies;
    std::vector<BYTE> entryId;

    ULONG ObjectType() const;
    PropertyList Properties() const;
};

// The root holds the two address lists; the global list holds every entry, "All Users" the
// Exchange mail users.
enum class ContainerKind { Root, GlobalList, AllUsers };

class Book {
public:
    // <profile>/addressbook.json. MAPI_E_LOGON_FAILED when there is none, MAPI_E_CORRUPT_DATA
    // when it is no address book.
    static HRESULT Load(std::shared_ptr<const Book>& book);
    static HRESULT Parse(std::string_view text, std::shared_ptr<const Book>& book);

    const BookEntry* Identity() const;
    // Every entry whose name, address or proxy address (after its "type:") equals name,
    // without regard to case.
    std::vector<const BookEntry*> Matching(std::string_view name) const;

    bool Holds(ContainerKind container, const BookEntry& entry) const;
    std::vector<const BookEntry*> EntriesOf(ContainerKind container) const;
    const BookEntry* EntryById(const std::vector<BYTE>& id) const;

private:
    std::vector<BookEntry> entries_;
    std::string identity_;
};

// Containers below the root, their ids and hierarchy rows.
std::vector<BYTE> ContainerId(ContainerKind container);
PropertyList ContainerProperties(ContainerKind container);
// The container an id names; false for any other id.
bool ContainerById(const std::vector<BYTE>& id, ContainerKind& container);
// An id in the layout of this book's providers, whether or not it names anything.
bool IsBookId(const std::vector<BYTE>& id);

}  // namespace qbwin::mapi_detail
