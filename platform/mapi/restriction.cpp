#include "properties.h"

namespace qbwin::mapi_detail {

namespace {

// The compared value, copied: the caller may free its restriction once Restrict returns.
HRESULT ValueOf(const SPropValue& from, Property& to)
{
    to.tag = from.ulPropTag;
    switch (PROP_TYPE(from.ulPropTag)) {
    case PT_LONG: to.value = from.Value.l; return S_OK;
    case PT_STRING8:
        if (!from.Value.lpszA)
            return MAPI_E_INVALID_PARAMETER;
        to.value = std::string(from.Value.lpszA);
        return S_OK;
    case PT_BINARY:
        if (from.Value.bin.cb && !from.Value.bin.lpb)
            return MAPI_E_INVALID_PARAMETER;
        to.value = std::vector<BYTE>(from.Value.bin.lpb, from.Value.bin.lpb + from.Value.bin.cb);
        return S_OK;
    default: return MAPI_E_TOO_COMPLEX;
    }
}

HRESULT ParseChildren(const SRestriction* children, ULONG count, Filter& filter)
{
    if (count && !children)
        return MAPI_E_INVALID_PARAMETER;
    for (ULONG i = 0; i < count; ++i) {
        if (const HRESULT hr = ParseRestriction(children[i], filter.children.emplace_back()); FAILED(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace

HRESULT ParseRestriction(const SRestriction& restriction, Filter& filter)
{
    filter = Filter{};
    filter.rt = restriction.rt;
    switch (restriction.rt) {
    case RES_AND: return ParseChildren(restriction.res.resAnd.lpRes, restriction.res.resAnd.cRes, filter);
    case RES_OR: return ParseChildren(restriction.res.resOr.lpRes, restriction.res.resOr.cRes, filter);
    case RES_NOT: return ParseChildren(restriction.res.resNot.lpRes, 1, filter);
    case RES_EXIST: filter.tag = restriction.res.resExist.ulPropTag; return S_OK;
    case RES_PROPERTY: {
        const SPropertyRestriction& p = restriction.res.resProperty;
        if (!p.lpProp)
            return MAPI_E_INVALID_PARAMETER;
        if (p.relop != RELOP_EQ && p.relop != RELOP_NE)
            return MAPI_E_TOO_COMPLEX;
        filter.relop = p.relop;
        filter.tag = p.ulPropTag;
        return ValueOf(*p.lpProp, filter.value.emplace());
    }
    default: return MAPI_E_TOO_COMPLEX;
    }
}

bool Matches(const Filter& filter, const PropertyList& row)
{
    switch (filter.rt) {
    case RES_AND:
        for (const Filter& child : filter.children) {
            if (!Matches(child, row))
                return false;
        }
        return true;
    case RES_OR:
        for (const Filter& child : filter.children) {
            if (Matches(child, row))
                return true;
        }
        return false;
    case RES_NOT: return !Matches(filter.children.front(), row);
    case RES_EXIST: return FindProperty(row, CHANGE_PROP_TYPE(filter.tag, PT_UNSPECIFIED)) != nullptr;
    default: {
        // Values of another type than the restriction's never compare equal.
        const Property* held = FindProperty(row, filter.tag);
        if (!held)
            return false;
        const bool equal = PROP_TYPE(filter.value->tag) == PROP_TYPE(held->tag) && held->value == filter.value->value;
        return filter.relop == RELOP_EQ ? equal : !equal;
    }
    }
}

}  // namespace qbwin::mapi_detail
