#include "host/store/item_schema.h"

#include <array>

#include "host/store/dates.h"
#include "host/store/records.h"
#include "qbwin/text.h"

namespace qbhost {

namespace {

using qbwin::VT_BOOL;
using qbwin::VT_BSTR;
using qbwin::VT_DATE;
using qbwin::VT_I4;

constexpr std::array kMailFields = {
    FieldDef{"Subject"},          FieldDef{"Body"},
    FieldDef{"MessageClass"},     FieldDef{"Categories"},
    FieldDef{"SenderName", VT_BSTR, false},
    FieldDef{"SenderEmailAddress", VT_BSTR, false},
    FieldDef{"Sent", VT_BOOL, false},
    FieldDef{"ReceivedTime", VT_DATE, false},
    FieldDef{"SentOn", VT_DATE, false},
    FieldDef{"Importance", VT_I4},
};

constexpr std::array kTaskFields = {
    FieldDef{"Subject"},         FieldDef{"Body"},
    FieldDef{"MessageClass"},    FieldDef{"Categories"},
    FieldDef{"Status", VT_I4},   FieldDef{"Complete", VT_BOOL},
    FieldDef{"PercentComplete", VT_I4},
    FieldDef{"DueDate", VT_DATE}, FieldDef{"StartDate", VT_DATE},
    FieldDef{"Importance", VT_I4}, FieldDef{"Owner"},
};

// The text fields of a contact; a role's field names one of them.
constexpr std::array kContactFields = {
    FieldDef{"FullName"},
    FieldDef{"FirstName"},
    FieldDef{"MiddleName"},
    FieldDef{"LastName"},
    FieldDef{"Title"},
    FieldDef{"Suffix"},
    FieldDef{"NickName"},
    FieldDef{"Initials"},
    FieldDef{"CompanyName"},
    FieldDef{"Department"},
    FieldDef{"JobTitle"},
    FieldDef{"Email1Address"},
    FieldDef{"Email1DisplayName"},
    FieldDef{"Email1AddressType"},
    FieldDef{"Email2Address"},
    FieldDef{"Email3Address"},
    FieldDef{"BusinessTelephoneNumber"},
    FieldDef{"HomeTelephoneNumber"},
    FieldDef{"MobileTelephoneNumber"},
    FieldDef{"BusinessFaxNumber"},
    FieldDef{"BusinessAddress"},
    FieldDef{"BusinessAddressStreet"},
    FieldDef{"BusinessAddressCity"},
    FieldDef{"BusinessAddressState"},
    FieldDef{"BusinessAddressPostalCode"},
    FieldDef{"BusinessAddressCountry"},
    FieldDef{"HomeAddress"},
    FieldDef{"WebPage"},
    FieldDef{"Body"},
    FieldDef{"Categories"},
    FieldDef{"MessageClass"},
};

}  // namespace

std::span<const FieldDef> FieldsOf(qbwin::LONG itemClass)
{
    switch (itemClass) {
    case kClassMail: return kMailFields;
    case kClassTask: return kTaskFields;
    case kClassContact: return kContactFields;
    default: return {};
    }
}

const FieldDef* FindField(qbwin::LONG itemClass, std::string_view name)
{
    for (const FieldDef& field : FieldsOf(itemClass)) {
        if (qbwin::text::EqualsNoCase(field.name, name))
            return &field;
    }
    return nullptr;
}

qbwin::Variant DefaultValue(const FieldDef& field)
{
    switch (field.type) {
    case VT_BOOL: return qbwin::Variant::Bool(false);
    case VT_I4: return qbwin::Variant::I4(0);
    case VT_DATE: return qbwin::Variant::Date(NoDate());
    default: return qbwin::Variant::String("");
    }
}

std::string_view DefaultMessageClass(qbwin::LONG itemClass)
{
    switch (itemClass) {
    case kClassTask: return "IPM.Task";
    case kClassContact: return "IPM.Contact";
    default: return "IPM.Note";
    }
}

qbwin::LONG ClassOfItemType(qbwin::LONG itemType)
{
    switch (itemType) {
    case kMailItemType: return kClassMail;
    case kContactItemType: return kClassContact;
    case kTaskItemType: return kClassTask;
    default: return 0;
    }
}

qbwin::LONG ItemTypeOfClass(qbwin::LONG itemClass)
{
    switch (itemClass) {
    case kClassContact: return kContactItemType;
    case kClassTask: return kTaskItemType;
    default: return kMailItemType;
    }
}

}  // namespace qbhost

namespace qbhost {

qbwin::VARTYPE ValueTypeOfUserProperty(qbwin::LONG type)
{
    switch (type) {
    case 1:
    case 11: return VT_BSTR;
    case 3: return qbwin::VT_R8;
    case 5: return VT_DATE;
    case 6: return VT_BOOL;
    case 7:
    case 12:
    case 20: return VT_I4;
    default: return qbwin::VT_EMPTY;
    }
}

}  // namespace qbhost
