#include "book.h"

#include <array>

#include <nlohmann/json.hpp>

#include "qbwin/files.h"
#include "qbwin/profile.h"
#include "qbwin/text.h"

namespace qbwin {

const MAPIUID MUIDEMSAB{{0xDC, 0xA7, 0x40, 0xC8, 0xC0, 0x42, 0x10, 0x1A, 0xB4, 0xB9, 0x08, 0x00, 0x2B, 0x2F, 0xE1, 0x82}};

namespace mapi_detail {

namespace {

using nlohmann::json;

constexpr MAPIUID kOneOffProvider{
    {0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19, 0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02}};
// After the provider: the version, then an entry's address or a container's mark and number.
constexpr std::array<BYTE, 4> kVersion{1, 0, 0, 0};
constexpr std::array<BYTE, 4> kContainerMark{0, 1, 0, 0};
constexpr std::size_t kHeaderSize = 4 + sizeof(MAPIUID) + kVersion.size();

std::vector<BYTE> IdHeader(const MAPIUID& provider)
{
    std::vector<BYTE> id(4, 0);
    id.insert(id.end(), std::begin(provider.ab), std::end(provider.ab));
    id.insert(id.end(), kVersion.begin(), kVersion.end());
    return id;
}

bool HasHeader(const std::vector<BYTE>& id, const MAPIUID& provider)
{
    const std::vector<BYTE> header = IdHeader(provider);
    return id.size() >= header.size() && std::equal(header.begin(), header.end(), id.begin());
}

std::vector<BYTE> EntryIdOf(const BookEntry& e)
{
    std::vector<BYTE> id = IdHeader(e.addressType == "EX" ? MUIDEMSAB : kOneOffProvider);
    id.insert(id.end(), e.address.begin(), e.address.end());
    return id;
}

bool SameText(std::string_view a, std::string_view b) { return !a.empty() && text::EqualsNoCase(a, b); }

bool Answers(const BookEntry& e, std::string_view name)
{
    if (SameText(e.name, name) || SameText(e.address, name))
        return true;
    for (const std::string& proxy : e.proxies) {
        const auto colon = proxy.find(':');
        if (colon != std::string::npos && SameText(std::string_view(proxy).substr(colon + 1), name))
            return true;
    }
    return false;
}

HRESULT ReadProfileFile(const std::string& path, std::string& text)
{
    File file;
    if (const LONG error = file.Open(path, FileAccess::Read, FileDisposition::OpenExisting); error != ERROR_SUCCESS)
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? MAPI_E_LOGON_FAILED
                                                                             : HRESULT_FROM_WIN32(error);
    char chunk[4096];
    for (;;) {
        std::size_t read = 0;
        if (const LONG error = file.Read(chunk, sizeof chunk, &read); error != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(error);
        if (read == 0)
            return S_OK;
        text.append(chunk, read);
    }
}

}  // namespace

ULONG BookEntry::ObjectType() const
{
    return displayType == DT_DISTLIST || displayType == 5 ? MAPI_DISTLIST : MAPI_MAILUSER;
}

PropertyList BookEntry::Properties() const
{
    PropertyList out{BinaryProperty(PR_ENTRYID, entryId),
                     StringProperty(PR_DISPLAY_NAME, name),
                     StringProperty(PR_ADDRTYPE, addressType),
                     StringProperty(PR_EMAIL_ADDRESS, address),
                     LongProperty(PR_OBJECT_TYPE, static_cast<LONG>(ObjectType())),
                     LongProperty(PR_DISPLAY_TYPE, displayType)};
    if (!proxies.empty())
        out.push_back(StringsProperty(PR_EMS_AB_PROXY_ADDRESSES, proxies));
    return out;
}

HRESULT Book::Load(std::shared_ptr<const Book>& book)
{
    std::string text;
    if (const HRESULT hr = ReadProfileFile(profile::ProfileDir() + "/addressbook.json", text); FAILED(hr))
        return hr;
    return Parse(text, book);
}

// The rules of the client's own reader: a name is required, the rest has defaults.
HRESULT Book::Parse(std::string_view text, std::shared_ptr<const Book>& book)
{
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object())
        return MAPI_E_CORRUPT_DATA;
    auto parsed = std::make_shared<Book>();
    try {
        for (const json& j : document.value("Entries", json::array())) {
            BookEntry& e = parsed->entries_.emplace_back();
            e.name = j.at("Name").get<std::string>();
            e.addressType = j.value("AddressType", std::string("SMTP"));
            e.address = j.value("Address", std::string());
            e.displayType = j.value("DisplayType", DT_MAILUSER);
            e.proxies = j.value("Proxies", std::vector<std::string>{});
            // Lists are not opened as containers here, but a book the client refuses is refused.
            (void)j.value("Members", std::vector<std::string>{});
            e.entryId = EntryIdOf(e);
        }
        parsed->identity_ = document.value("Identity", std::string());
    } catch (const json::exception&) {
        return MAPI_E_CORRUPT_DATA;
    }
    book = std::move(parsed);
    return S_OK;
}

const BookEntry* Book::Identity() const
{
    const std::vector<const BookEntry*> found = Matching(identity_);
    return found.empty() ? nullptr : found.front();
}

std::vector<const BookEntry*> Book::Matching(std::string_view name) const
{
    std::vector<const BookEntry*> out;
    for (const BookEntry& e : entries_) {
        if (Answers(e, name))
            out.push_back(&e);
    }
    return out;
}

bool Book::Holds(ContainerKind container, const BookEntry& entry) const
{
    switch (container) {
    case ContainerKind::GlobalList: return true;
    case ContainerKind::AllUsers: return entry.addressType == "EX" && entry.ObjectType() == MAPI_MAILUSER;
    case ContainerKind::Root: break;
    }
    return false;
}

std::vector<const BookEntry*> Book::EntriesOf(ContainerKind container) const
{
    std::vector<const BookEntry*> out;
    for (const BookEntry& e : entries_) {
        if (Holds(container, e))
            out.push_back(&e);
    }
    return out;
}

const BookEntry* Book::EntryById(const std::vector<BYTE>& id) const
{
    for (const BookEntry& e : entries_) {
        if (e.entryId == id)
            return &e;
    }
    return nullptr;
}

std::vector<BYTE> ContainerId(ContainerKind container)
{
    std::vector<BYTE> id = IdHeader(MUIDEMSAB);
    id.insert(id.end(), kContainerMark.begin(), kContainerMark.end());
    id.push_back(container == ContainerKind::GlobalList ? 0 : 1);
    return id;
}

PropertyList ContainerProperties(ContainerKind container)
{
    const bool global = container == ContainerKind::GlobalList;
    return {BinaryProperty(PR_ENTRYID, ContainerId(container)),
            StringProperty(PR_DISPLAY_NAME, global ? "Global Address List" : "All Users"),
            LongProperty(PR_OBJECT_TYPE, MAPI_ABCONT),
            LongProperty(PR_DISPLAY_TYPE, global ? DT_GLOBAL : DT_NOT_SPECIFIC),
            LongProperty(PR_DEPTH, 0),
            LongProperty(PR_CONTAINER_FLAGS, AB_RECIPIENTS | AB_UNMODIFIABLE),
            BinaryProperty(PR_AB_PROVIDER_ID, std::vector<BYTE>(std::begin(MUIDEMSAB.ab), std::end(MUIDEMSAB.ab))),
            LongProperty(PR_EMS_AB_CONTAINERID, global ? 0 : 1)};
}

bool ContainerById(const std::vector<BYTE>& id, ContainerKind& container)
{
    for (const ContainerKind kind : {ContainerKind::GlobalList, ContainerKind::AllUsers}) {
        if (id == ContainerId(kind)) {
            container = kind;
            return true;
        }
    }
    return false;
}

bool IsBookId(const std::vector<BYTE>& id)
{
    return id.size() >= kHeaderSize && (HasHeader(id, MUIDEMSAB) || HasHeader(id, kOneOffProvider));
}

}  // namespace mapi_detail

}  // namespace qbwin
