// VARIANT lifetime: init, clear, copy, and the RAII wrapper's constructors.
#include "qbwin/variant.h"

#include "qbwin/com.h"

namespace qbwin {

namespace {

// The scalar and object types a variant may hold by value or by reference.
bool KnownBaseType(VARTYPE base)
{
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_UI4:
    case VT_INT:
        return true;
    default:
        return false;
    }
}

bool ValidType(VARTYPE vt)
{
    if (vt & VT_ARRAY)
        return false;
    if (vt & VT_BYREF) {
        const VARTYPE base = vt & ~VT_BYREF;
        return base == VT_VARIANT || (base != VT_EMPTY && base != VT_NULL && KnownBaseType(base));
    }
    return KnownBaseType(vt);
}

// The value a by-reference variant points at, as a by-value variant that does not own it.
HRESULT Dereference(const VARIANT& src, VARIANT& out)
{
    if (!src.byref)
        return E_POINTER;
    const VARTYPE base = src.vt & ~VT_BYREF;
    out = VARIANT{};
    out.vt = base;
    switch (base) {
    case VT_VARIANT:
        // One level only, as the platform allows.
        if (src.pvarVal->vt & VT_BYREF)
            return E_INVALIDARG;
        out = *src.pvarVal;
        break;
    case VT_I2: out.iVal = *src.piVal; break;
    case VT_I4: out.lVal = *src.plVal; break;
    case VT_INT: out.intVal = *src.pintVal; break;
    case VT_UI4: out.ulVal = *src.pulVal; break;
    case VT_R8: out.dblVal = *src.pdblVal; break;
    case VT_DATE: out.date = *src.pdate; break;
    case VT_BOOL: out.boolVal = *src.pboolVal; break;
    case VT_ERROR: out.scode = *src.pscode; break;
    case VT_BSTR: out.bstrVal = *src.pbstrVal; break;
    case VT_DISPATCH: out.pdispVal = *src.ppdispVal; break;
    case VT_UNKNOWN: out.punkVal = *src.ppunkVal; break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// dest (already empty) := an owning copy of src, a valid by-value or by-reference variant.
HRESULT CopyInto(VARIANT& dest, const VARIANT& src)
{
    if (src.vt == VT_BSTR) {
        BSTR copy = src.bstrVal ? SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal)) : nullptr;
        if (src.bstrVal && !copy)
            return E_OUTOFMEMORY;
        dest = src;
        dest.bstrVal = copy;
        return S_OK;
    }
    dest = src;
    if (src.vt == VT_DISPATCH && src.pdispVal)
        src.pdispVal->AddRef();
    else if (src.vt == VT_UNKNOWN && src.punkVal)
        src.punkVal->AddRef();
    return S_OK;
}

// A variant of type vt whose field holds value.
template <typename T>
Variant Make(VARTYPE vt, T VARIANT::*field, T value)
{
    VARIANT raw{};
    raw.vt = vt;
    raw.*field = value;
    return Variant::Attach(raw);
}

// As Make, the variant holding a reference of its own to object.
template <typename T>
Variant AddRefed(VARTYPE vt, T* VARIANT::*field, T* object)
{
    if (object)
        object->AddRef();
    return Make(vt, field, object);
}

}  // namespace

void VariantInit(VARIANT* v)
{
    if (v)
        *v = VARIANT{};
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_INVALIDARG;
    if (!ValidType(v->vt))
        return DISP_E_BADVARTYPE;
    switch (v->vt) {
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
    case VT_DISPATCH:
        if (v->pdispVal)
            v->pdispVal->Release();
        break;
    case VT_UNKNOWN:
        if (v->punkVal)
            v->punkVal->Release();
        break;
    default:
        break;
    }
    *v = VARIANT{};
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (dest == src)
        return S_OK;
    if (!ValidType(src->vt))
        return DISP_E_BADVARTYPE;
    if (const HRESULT hr = VariantClear(dest); FAILED(hr))
        return hr;
    return CopyInto(*dest, *src);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (!(src->vt & VT_BYREF))
        return VariantCopy(dest, src);
    if (!ValidType(src->vt))
        return DISP_E_BADVARTYPE;
    VARIANT target;
    if (const HRESULT hr = Dereference(*src, target); FAILED(hr))
        return hr;
    if (!ValidType(target.vt))
        return DISP_E_BADVARTYPE;
    VARIANT copy;
    if (const HRESULT hr = CopyInto(copy, target); FAILED(hr))
        return hr;
    // dest may be src: clear it only once the copy exists.
    if (const HRESULT hr = VariantClear(dest); FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

Variant Variant::I4(LONG value) { return Make(VT_I4, &VARIANT::lVal, value); }

Variant Variant::I2(SHORT value) { return Make(VT_I2, &VARIANT::iVal, value); }

Variant Variant::Bool(bool value) { return Make(VT_BOOL, &VARIANT::boolVal, value ? VARIANT_TRUE : VARIANT_FALSE); }

Variant Variant::String(std::string_view utf8) { return Make(VT_BSTR, &VARIANT::bstrVal, BstrFromUtf8(utf8)); }

Variant Variant::Date(DATE value) { return Make(VT_DATE, &VARIANT::date, value); }

Variant Variant::Error(SCODE code) { return Make(VT_ERROR, &VARIANT::scode, code); }

Variant Variant::Null()
{
    Variant v;
    v.v_.vt = VT_NULL;
    return v;
}

Variant Variant::Dispatch(IDispatch* object) { return AddRefed(VT_DISPATCH, &VARIANT::pdispVal, object); }

Variant Variant::Unknown(IUnknown* object) { return AddRefed(VT_UNKNOWN, &VARIANT::punkVal, object); }

Variant Variant::Copy(const VARIANT& src)
{
    Variant v;
    VariantCopy(&v.v_, &src);
    return v;
}

Variant Variant::Attach(VARIANT& src)
{
    Variant v;
    v.v_ = std::exchange(src, VARIANT{});
    return v;
}

bool Variant::ToText(std::string& out, USHORT flags) const
{
    VARIANT text;
    if (FAILED(VariantChangeType(&text, &v_, flags, VT_BSTR)))
        return false;
    out = BstrToUtf8(text.bstrVal);
    VariantClear(&text);
    return true;
}

}  // namespace qbwin
