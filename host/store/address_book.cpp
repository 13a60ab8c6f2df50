#include "host/store/address_book.h"

#include <nlohmann/json.hpp>

#include "host/store/file_io.h"
#include "host/store/mail_store.h"
#include "qbwin/profile.h"
#include "qbwin/text.h"

namespace qbhost {

using qbwin::FAILED;
using qbwin::SUCCEEDED;

using nlohmann::json;

namespace {

// Provider identifiers at the head of each kind of entry id.
constexpr std::string_view kExchangeProvider = "DCA740C8C042101AB4B908002B2FE182";
constexpr std::string_view kOneOffProvider = "812B1FA4BEA310199D6E00DD010F5402";
constexpr std::string_view kContactsProvider = "FE42AA0A18C71A10E8850B651C240000";
// Fills a contact entry's id up to character 72, where the contact's own id starts.
constexpr std::string_view kContactEntryFields = "03000000040000000000000000000000";

std::string Hex(std::string_view bytes)
{
    std::string out;
    for (const unsigned char c : bytes)
        out += qbwin::text::Format("%02X", c);
    return out;
}

std::string TextOf(const qbwin::Variant& value)
{
    std::string out;
    value.ToText(out);
    return out;
}

std::string Field(const ItemRecord& item, const char* name)
{
    const auto it = item.properties.find(name);
    return it == item.properties.end() ? std::string() : TextOf(it->second);
}

bool Matches(std::string_view a, std::string_view b) { return !a.empty() && qbwin::text::EqualsNoCase(a, b); }

}  // namespace

std::string AddressBook::DefaultPath() { return qbwin::profile::ProfileDir() + "/addressbook.json"; }

qbwin::HRESULT AddressBook::Load(const std::string& path)
{
    std::string text;
    if (const qbwin::HRESULT hr = ReadWholeFile(path, text); FAILED(hr)) {
        if (hr != qbwin::HRESULT_FROM_WIN32(qbwin::ERROR_FILE_NOT_FOUND))
            return hr;
        entries_.clear();
        identity_.clear();
        return qbwin::S_OK;
    }
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object())
        return qbwin::E_FAIL;
    std::vector<BookEntry> entries;
    try {
        for (const json& j : document.value("Entries", json::array())) {
            BookEntry e;
            e.entry.name = j.at("Name").get<std::string>();
            e.entry.type = j.value("AddressType", std::string("SMTP"));
            e.entry.address = j.value("Address", std::string());
            e.entry.displayType = j.value("DisplayType", kUser);
            e.proxies = j.value("Proxies", std::vector<std::string>{});
            e.members = j.value("Members", std::vector<std::string>{});
            const std::string_view provider = e.entry.type == "EX" ? kExchangeProvider : kOneOffProvider;
            e.entry.entryId = "00000000" + std::string(provider) + "01000000" + Hex(e.entry.address);
            entries.push_back(std::move(e));
        }
        identity_ = document.value("Identity", std::string());
    } catch (const json::exception&) {
        return qbwin::E_FAIL;
    }
    entries_ = std::move(entries);
    return qbwin::S_OK;
}

const BookEntry* AddressBook::Identity() const { return Find(identity_); }

const BookEntry* AddressBook::Find(std::string_view name) const
{
    for (const BookEntry& e : entries_) {
        if (Matches(e.entry.name, name) || Matches(e.entry.address, name))
            return &e;
        for (const std::string& proxy : e.proxies) {
            const auto colon = proxy.find(':');
            if (colon != std::string::npos && Matches(std::string_view(proxy).substr(colon + 1), name))
                return &e;
        }
    }
    return nullptr;
}

std::optional<EntryRecord> AddressBook::Resolve(std::string_view name, MailStore& store) const
{
    const std::string_view wanted = qbwin::text::Trim(name);
    if (FolderRecord* contacts = store.DefaultFolder(kFolderContacts)) {
        for (const auto& contact : contacts->items) {
            if (Field(*contact, "Email1Address").empty())
                continue;
            if (Matches(Field(*contact, "FullName"), wanted) || Matches(Field(*contact, "Email1DisplayName"), wanted) ||
                Matches(Field(*contact, "Email1Address"), wanted))
                return ContactEntry(*contact);
        }
    }
    if (const BookEntry* entry = Find(wanted))
        return entry->entry;
    if (wanted.find('@') != std::string_view::npos)
        return OneOffEntry(wanted, wanted);
    return std::nullopt;
}

std::vector<EntryRecord> AddressBook::MembersOf(const EntryRecord& list, MailStore& store) const
{
    std::vector<EntryRecord> out;
    const BookEntry* book = Find(list.name);
    if (!book || list.displayType == kUser)
        return out;
    for (const std::string& member : book->members) {
        if (auto entry = Resolve(member, store))
            out.push_back(std::move(*entry));
    }
    return out;
}

EntryRecord ContactEntry(const ItemRecord& contact)
{
    std::string name = Field(contact, "FullName");
    if (name.empty())
        name = Field(contact, "Email1DisplayName");
    std::string type = Field(contact, "Email1AddressType");
    return {name.empty() ? Field(contact, "Email1Address") : name, type.empty() ? "SMTP" : type,
            Field(contact, "Email1Address"),
            "00000000" + std::string(kContactsProvider) + std::string(kContactEntryFields) + contact.entryId, kUser};
}

EntryRecord OneOffEntry(std::string_view name, std::string_view address)
{
    return {std::string(name), "SMTP", std::string(address),
            "00000000" + std::string(kOneOffProvider) + "00000190" + Hex(address), kUser};
}

}  // namespace qbhost
