// The stored properties of each item class: name, automation type, whether a caller may set
// it. The item object builds its members from this table and the store converts by it.
#pragma once

#include <span>
#include <string_view>

#include "qbwin/variant.h"

namespace qbhost {

struct FieldDef {
    std::string_view name;
    qbwin::VARTYPE type = qbwin::VT_BSTR;
    bool writable = true;
};

std::span<const FieldDef> FieldsOf(qbwin::LONG itemClass);
const FieldDef* FindField(qbwin::LONG itemClass, std::string_view name);
// The value of a field never set: empty text, 0, False, or the client's "no date".
qbwin::Variant DefaultValue(const FieldDef& field);
std::string_view DefaultMessageClass(qbwin::LONG itemClass);
// The class of an item type of CreateItem, 0 for a type the store does not keep.
qbwin::LONG ClassOfItemType(qbwin::LONG itemType);
qbwin::LONG ItemTypeOfClass(qbwin::LONG itemClass);

}  // namespace qbhost

namespace qbhost {

// The automation type of a user property's value by its type (olText 1, olNumber 3,
// olDateTime 5, olYesNo 6, olDuration 7, olKeywords 11, olPercent 12, olInteger 20);
// VT_EMPTY for a type the store does not keep.
qbwin::VARTYPE ValueTypeOfUserProperty(qbwin::LONG type);

}  // namespace qbhost
