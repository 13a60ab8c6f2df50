// Properties as the address book keeps them (owned values), their hand-over as SPropValue
// arrays in MAPI memory, and restrictions over them.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qbwin/mapi.h"

namespace qbwin::mapi_detail {

// The value's alternative follows the tag's type: PT_LONG, PT_STRING8, PT_BINARY, PT_MV_STRING8.
using Value = std::variant<LONG, std::string, std::vector<BYTE>, std::vector<std::string>>;

struct Property {
    ULONG tag = 0;
    Value value;
};
using PropertyList = std::vector<Property>;

Property LongProperty(ULONG tag, LONG value);
Property StringProperty(ULONG tag, std::string value);
Property BinaryProperty(ULONG tag, std::vector<BYTE> value);
Property StringsProperty(ULONG tag, std::vector<std::string> value);

// The property with the tag's id, when its type is the tag's (or the tag's is PT_UNSPECIFIED).
const Property* FindProperty(const PropertyList& properties, ULONG tag);

// The values of tags (every property when tags is null) in one new block from
// MAPIAllocateBuffer; a property not held comes as PT_ERROR with MAPI_E_NOT_FOUND. S_OK, or
// MAPI_W_ERRORS_RETURNED when some came as errors.
HRESULT HandOver(const PropertyList& properties, const SPropTagArray* tags, ULONG* count, LPSPropValue* values);

// A parsed restriction, kept by a table after the caller's copy is gone.
struct Filter {
    ULONG rt = RES_AND;
    ULONG relop = RELOP_EQ;
    ULONG tag = 0;
    std::optional<Property> value;
    std::vector<Filter> children;
};

// MAPI_E_TOO_COMPLEX for a kind or relation not kept here, MAPI_E_INVALID_PARAMETER for a
// malformed one.
HRESULT ParseRestriction(const SRestriction& restriction, Filter& filter);
// A property restriction on a property the row lacks does not match, whatever its relation.
bool Matches(const Filter& filter, const PropertyList& row);

}  // namespace qbwin::mapi_detail
