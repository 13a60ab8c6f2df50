#include "SendCollector.h"

#include <algorithm>
#include <memory>

#include "AddinModule.h"
#include "MapiSession.h"
#include "MemberValues.h"
#include "qbwin/files.h"
#include "qbwin/text.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

// Outlook's recipient types, display types and attachment types.
constexpr LONG kTo = 1;
constexpr LONG kBcc = 3;
constexpr LONG olUser = 0;
constexpr LONG olDistList = 1;
constexpr LONG olPrivateDistList = 5;
constexpr LONG olRemoteUser = 6;
constexpr LONG olByValue = 1;
constexpr LONG olByReference = 4;

// Where a contact's own entry id sits in the id of the address entry made from it.
constexpr std::size_t kContactIdStart = 72;
constexpr std::size_t kContactIdLength = 48;

constexpr const char* kDefaultFileTypes = "doc,docx,pdf";
constexpr const char* kDefaultSigTypes = "jpg,png,gif";
constexpr DWORD kDefaultSigSize = 0x8000;

HRESULT GetNumber(IDispatch* object, LPCOLESTR name, LONG& out)
{
    Variant number;
    if (const HRESULT hr = GetMemberAs(object, name, VT_I4, number); FAILED(hr))
        return hr;
    out = number.Get().lVal;
    return S_OK;
}

// An object got by a property, or by calling Item with a 1-based index; E_POINTER when the
// answer holds no object.
HRESULT GetObject(IDispatch* object, LPCOLESTR name, Variant& out)
{
    if (const HRESULT hr = CDispatcher::GetProperty(object, name, out.Put()); FAILED(hr))
        return hr;
    return CDispatcher::ObjectIn(out.Get()) ? S_OK : E_POINTER;
}

HRESULT ItemAt(IDispatch* collection, LONG index, Variant& out)
{
    Variant arg = Variant::I4(index);
    if (const HRESULT hr = CDispatcher::CallMethod(collection, u"Item", 1, &arg.Get(), out.Put()); FAILED(hr))
        return hr;
    return CDispatcher::ObjectIn(out.Get()) ? S_OK : E_POINTER;
}

std::string Setting(std::string_view name, const char* fallback)
{
    std::string value = fallback;
    CConfig().GetString(name, value);
    return value;
}

}  // namespace

HRESULT CSendCollector::CollectRecipients(IDispatch* recipients, OpSendDoc& op, unsigned& notice)
{
    notice = 0;
    LONG count = 0;
    if (const HRESULT hr = GetNumber(recipients, u"Count", count); FAILED(hr))
        return hr;
    if (count <= 0) {
        notice = IDS_NO_SMTP_RECIPIENTS;
        return S_OK;
    }
    m_nToCount = 0;
    int found = 0;
    bool bcc = false;
    for (LONG i = 1; i <= count; ++i) {
        Variant recipient;
        if (FAILED(ItemAt(recipients, i, recipient)))
            continue;
        IDispatch* object = ObjectIn(recipient.Get());
        LONG type = kTo;
        if (FAILED(GetNumber(object, u"Type", type)))
            type = kTo;
        bcc = bcc || type == kBcc;
        CRecipID identity;
        if (FAILED(ExpandRecipient(object, identity, type, op, found, true))) {
            notice = IDS_INVALID_RECIPIENT;
            return S_OK;
        }
    }
    if (!found || m_nToCount == 0)
        notice = IDS_NO_SMTP_RECIPIENTS;
    else if (bcc)
        notice = IDS_BCC_RECIPIENT;
    return S_OK;
}

HRESULT CSendCollector::ExpandRecipient(IDispatch* object, CRecipID& identity, LONG type, OpSendDoc& op, int& found,
                                        bool topLevel)
{
    Expansion expansion;
    return Expand(object, identity, type, op, found, topLevel, expansion);
}

HRESULT CSendCollector::Expand(IDispatch* object, CRecipID& identity, LONG type, OpSendDoc& op, int& found,
                               bool topLevel, Expansion& expansion)
{
    LONG displayType = olUser;
    if (FAILED(GetNumber(object, u"DisplayType", displayType)))
        displayType = olUser;
    Variant entryHolder;
    IDispatch* entry = object;
    if (topLevel) {
        if (const HRESULT hr = GetObject(object, u"AddressEntry", entryHolder); FAILED(hr))
            return hr;
        entry = ObjectIn(entryHolder.Get());
    }
    switch (displayType) {
    case olUser:
    case olRemoteUser:
        LookupContact(object, identity);  // no contact: the entry's own name is used
        return AddRecipientFromEntry(entry, *this, identity, type, op, found);
    case olDistList:
    case olPrivateDistList:
        return ExpandList(entry, type, op, found, expansion);
    default:
        return S_OK;
    }
}

HRESULT CSendCollector::ExpandList(IDispatch* list, LONG type, OpSendDoc& op, int& found, Expansion& expansion)
{
    // A list that holds itself, or two that hold each other, are expanded once each.
    std::string id;
    if (SUCCEEDED(GetMemberText(list, u"EntryID", id)) && !id.empty() && !expansion.lists.insert(id).second)
        return S_OK;
    if (expansion.depth >= kMaxListDepth)
        return MAPI_E_TOO_COMPLEX;

    Variant members;
    if (const HRESULT hr = GetObject(list, u"Members", members); FAILED(hr))
        return hr;
    LONG count = 0;
    if (const HRESULT hr = GetNumber(ObjectIn(members.Get()), u"Count", count); FAILED(hr))
        return hr;
    ++expansion.depth;
    HRESULT hr = S_OK;
    for (LONG j = 1; j <= count && SUCCEEDED(hr); ++j) {
        Variant member;
        hr = ItemAt(ObjectIn(members.Get()), j, member);
        CRecipID identity;
        if (SUCCEEDED(hr))
            hr = Expand(ObjectIn(member.Get()), identity, type, op, found, false, expansion);
    }
    --expansion.depth;
    return hr;
}

HRESULT CSendCollector::LookupContact(IDispatch* object, CRecipID& identity)
{
    Variant name = Variant::String("MAPI");
    Variant nameSpace;
    if (const HRESULT hr = CallMethod(m_pApplication, u"GetNamespace", 1, &name.Get(), nameSpace.Put()); FAILED(hr))
        return hr;
    std::string entryId;
    if (const HRESULT hr = GetMemberText(object, u"EntryID", entryId); FAILED(hr))
        return hr;
    const std::string contactId =
        entryId.size() > kContactIdStart ? entryId.substr(kContactIdStart, kContactIdLength) : std::string();
    Variant idArg = Variant::String(contactId);
    Variant contact;
    if (const HRESULT hr = CallMethod(ObjectIn(nameSpace.Get()), u"GetItemFromID", 1, &idArg.Get(), contact.Put());
        FAILED(hr))
        return hr;
    identity.EntryID = contactId;
    std::string fullName;
    if (const HRESULT hr = GetMemberText(ObjectIn(contact.Get()), u"FullName", fullName); FAILED(hr))
        return hr;
    identity.SetFullName(fullName.c_str());
    return S_OK;
}

HRESULT AddRecipientFromEntry(IDispatch* entry, CSendCollector& collector, const CRecipID& identity, LONG type,
                              OpSendDoc& op, int& found)
{
    std::string addressType;
    HRESULT hr = GetMemberText(entry, u"Type", addressType);
    if (FAILED(hr))
        return hr;

    std::string address;
    if (addressType == "EX" || addressType == "SMTP") {
        std::string read;
        hr = GetMemberText(entry, u"Address", read);
        if (SUCCEEDED(hr) && addressType == "EX")
            ResolveSMTPAddress(read, address);
        else if (SUCCEEDED(hr))
            address = read;
    }

    std::string name;
    if (!identity.FirstName.empty() && !identity.LastName.empty() && !identity.FullName.empty()) {
        name = identity.FullName;
    } else {
        hr = GetMemberText(entry, u"Name", name);
        TrimAddressSuffix(name);
    }

    if (!address.empty()) {
        found = 1;
        auto recip = std::make_unique<CRecip>();
        recip->Identity = identity;
        recip->Identity.EmailAddress = address;
        recip->Identity.FullName = name.empty() ? address : name;
        recip->RecipKind = static_cast<std::int32_t>(type);
        if (type == kTo)
            collector.CountTo();
        op.m_Recips.push_front(std::move(recip));
    }
    return hr;
}

void TrimAddressSuffix(std::string& name)
{
    if (name.find('@') == std::string::npos)
        return;
    for (const char mark : {'[', '(', '<'}) {
        const auto at = name.find(mark);
        if (at != std::string::npos) {
            name = text::TrimRight(std::string_view(name).substr(0, at));
            return;
        }
    }
}

bool ExtensionListed(std::string_view list, std::string_view extension, bool starAcceptsAll)
{
    if (extension.empty())
        return false;
    if (starAcceptsAll && text::Trim(list) == "*")
        return true;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (text::EqualsNoCase(text::Trim(list.substr(start, end - start)), extension))
            return true;
        start = end + 1;
    }
    return false;
}

bool IsSignatureImage(CBodyPart& part, std::string_view extension)
{
    DWORD limit = kDefaultSigSize;
    CConfig().GetDword("SigAttachSize", limit);
    // An attachment without an extension may be an image as well.
    if (!extension.empty() && !ExtensionListed(Setting("SigAttachTypes", kDefaultSigTypes), extension, false))
        return false;
    if (!part.SaveToTempFile())
        return false;
    std::uint64_t size = 0;
    return GetFileSize(part.m_strTempPath, &size) == ERROR_SUCCESS && size < limit;
}

HRESULT CSendCollector::CollectAttachments(IDispatch* mail, OpSendDoc& op, std::string& refused)
{
    const Variant mailArg = Variant::Dispatch(mail);
    const std::string bodyName = LoadAddinString(IDS_MESSAGE_BODY);
    op.AddBodyPart(&mailArg.Get(), bodyName, bodyName);

    HRESULT result = GetObject(mail, u"Attachments", m_vtAttachments);
    LONG count = 0;
    if (SUCCEEDED(result))
        result = GetNumber(ObjectIn(m_vtAttachments.Get()), u"Count", count);
    for (LONG i = 1; SUCCEEDED(result) && i <= count; ++i) {
        Variant attachment;
        result = ItemAt(ObjectIn(m_vtAttachments.Get()), i, attachment);
        if (SUCCEEDED(result))
            result = CollectAttachment(ObjectIn(attachment.Get()), op, refused);
    }
    m_vtAttachments.Reset();
    return FAILED(result) ? result : S_OK;
}

HRESULT CSendCollector::CollectAttachment(IDispatch* attachment, OpSendDoc& op, std::string& refused)
{
    LONG type = 0;
    if (FAILED(GetNumber(attachment, u"Type", type)) || (type != olByValue && type != olByReference))
        return S_FALSE;  // embedded items and OLE objects are not documents
    LONG index = 0;
    if (const HRESULT hr = GetNumber(attachment, u"Index", index); FAILED(hr))
        return hr;
    std::string fileName;
    if (FAILED(GetMemberText(attachment, u"FileName", fileName)))
        return S_FALSE;
    const auto dot = fileName.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    const bool accepted = ExtensionListed(Setting("FileTypes", kDefaultFileTypes), extension, true);
    std::string displayName;
    if (FAILED(GetMemberText(attachment, u"DisplayName", displayName)))
        return S_FALSE;

    const Variant object = Variant::Dispatch(attachment);
    auto part = std::make_unique<CBodyPart>(&object.Get(), static_cast<int>(index), displayName, kAttachmentLabel);
    if (IsSignatureImage(*part, extension))
        return S_OK;  // dropped without a word; the part takes its copy with it
    if (accepted) {
        op.m_BodyParts.push_back(std::move(part));
    } else {
        refused += (refused.empty() ? "" : ",") + displayName;
    }
    return S_OK;
}
