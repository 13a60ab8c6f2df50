#include "RecipField.h"

#include <algorithm>
#include <array>

#include "automation/Dispatcher.h"
#include "qbwin/text.h"
#include "qbwin/variant.h"

using namespace qbwin;

namespace {

// The contact's text properties a role parameter may name.
constexpr std::array<std::string_view, 27> kContactTextFields = {
    "FullName", "FirstName", "MiddleName", "LastName", "Title", "Suffix", "NickName", "Initials", "CompanyName",
    "Department", "JobTitle", "Email1Address", "Email1DisplayName", "Email2Address", "Email3Address",
    "BusinessTelephoneNumber", "HomeTelephoneNumber", "MobileTelephoneNumber", "BusinessFaxNumber",
    "BusinessAddress", "BusinessAddressStreet", "BusinessAddressCity", "BusinessAddressState",
    "BusinessAddressPostalCode", "BusinessAddressCountry", "HomeAddress", "WebPage",
};

bool Is(std::string_view field, std::string_view name)
{
    return text::EqualsNoCase(field, name);
}

HRESULT Answer(const std::string& value, std::string& out)
{
    if (value.empty())
        return E_FAIL;
    out = value;
    return S_OK;
}

// The recipient's own record, for one that is no contact.
HRESULT OwnField(const CRecipID& recipient, std::string_view field, std::string& out)
{
    if (Is(field, "Email1Address"))
        return Answer(recipient.EmailAddress, out);
    if (Is(field, "FullName"))
        return recipient.FullName == recipient.EmailAddress ? E_FAIL : Answer(recipient.FullName, out);
    const bool first = Is(field, "FirstName");
    if (!first && !Is(field, "LastName"))
        return E_FAIL;
    std::string firstName = recipient.FirstName, lastName = recipient.LastName;
    const std::size_t blank = recipient.FullName.find(' ');
    if (firstName.empty() && lastName.empty() && blank != std::string::npos && blank > 0) {
        firstName = recipient.FullName.substr(0, blank);
        lastName = recipient.FullName.substr(blank + 1);
    }
    return Answer(first ? firstName : lastName, out);
}

// A property get and nothing else: a method of that name is never run.
HRESULT GetTextProperty(IDispatch* object, std::string_view name, std::string& out)
{
    if (!object)
        return E_POINTER;
    std::u16string wide = text::Utf8ToUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); FAILED(hr))
        return hr;
    DISPPARAMS none;
    Variant value;
    if (const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                          value.Put(), nullptr, nullptr);
        FAILED(hr))
        return hr;
    if (value.Type() != VT_BSTR || !value.ToText(out))
        return DISP_E_TYPEMISMATCH;
    return S_OK;
}

HRESULT CallWithText(IDispatch* object, LPCOLESTR method, std::string_view argument, Variant& result)
{
    Variant arg = Variant::String(argument);
    if (const HRESULT hr = CDispatcher::CallMethod(object, method, 1, &arg.Get(), result.Put()); FAILED(hr))
        return hr;
    return CDispatcher::ObjectIn(result.Get()) ? S_OK : E_FAIL;
}

}  // namespace

bool IsReadableContactField(std::string_view field)
{
    return std::any_of(kContactTextFields.begin(), kContactTextFields.end(),
                       [field](std::string_view name) { return Is(field, name); });
}

HRESULT GetRecipField(const CRecipID& recipient, std::string_view field, IDispatch* application, std::string& out)
{
    if (!IsReadableContactField(field))
        return DISP_E_UNKNOWNNAME;
    if (recipient.EntryID.empty())
        return OwnField(recipient, field, out);
    Variant names, contact;
    if (const HRESULT hr = CallWithText(application, u"GetNamespace", "MAPI", names); FAILED(hr))
        return hr;
    if (const HRESULT hr = CallWithText(CDispatcher::ObjectIn(names.Get()), u"GetItemFromID", recipient.EntryID, contact);
        FAILED(hr))
        return hr;
    std::string value;
    if (const HRESULT hr = GetTextProperty(CDispatcher::ObjectIn(contact.Get()), field, value); FAILED(hr))
        return hr;
    return Answer(value, out);
}
