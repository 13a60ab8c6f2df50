// VARIANT: the automation value, a type tag and a union. The types are those the system
// and its peers pass (integers, booleans, strings, dates, error codes, objects), each also
// by reference (VT_BYREF). Arrays have no SAFEARRAY here: a VT_ARRAY variant can be tested
// for but not cleared, copied or converted (DISP_E_BADVARTYPE).
//
// A VARIANT owns what it holds: a BSTR, or one reference to its object. VariantClear frees
// that; a by-reference variant owns nothing. Booleans are VARIANT_TRUE (-1) and
// VARIANT_FALSE (0), as the platform stores them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "qbwin/bstr.h"
#include "qbwin/errors.h"

namespace qbwin {

class IUnknown;
class IDispatch;
struct SAFEARRAY;

using VARTYPE = std::uint16_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = int;
using ULONG = std::uint32_t;
using SCODE = LONG;
using DATE = double;
using VARIANT_BOOL = std::int16_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    WORD wReserved1 = 0;
    WORD wReserved2 = 0;
    WORD wReserved3 = 0;
    union {
        LONG lVal;
        SHORT iVal;
        INT intVal;
        ULONG ulVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        LONG* plVal;
        SHORT* piVal;
        INT* pintVal;
        ULONG* pulVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
        std::int64_t reserved_ = 0;
    };
};
using VARIANTARG = VARIANT;

// Flags of VariantChangeType.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x2;

void VariantInit(VARIANT* v);
// Frees what v holds and leaves it VT_EMPTY. DISP_E_BADVARTYPE (v untouched) for a type
// we do not know.
HRESULT VariantClear(VARIANT* v);
// dest := a copy of src (BSTR duplicated, object AddRef'd; a by-reference variant copies
// the reference). dest is cleared first; on failure it is left VT_EMPTY.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a by-reference src is copied as the value it points at.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// dest := src converted to type vt (dest may be src). Targets: VT_EMPTY, VT_I2, VT_I4,
// VT_INT, VT_R8, VT_DATE, VT_BOOL, VT_BSTR, VT_DISPATCH, VT_UNKNOWN. A value that has no
// such form gives DISP_E_TYPEMISMATCH, one out of range DISP_E_OVERFLOW; dest is then
// unchanged. An object converts to a scalar through its value property (DISPID_VALUE)
// unless VARIANT_NOVALUEPROP is given.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

// Owns one VARIANT and clears it when it goes.
class Variant {
public:
    Variant() = default;
    Variant(const Variant& other) { VariantCopy(&v_, &other.v_); }
    Variant(Variant&& other) noexcept : v_(std::exchange(other.v_, VARIANT{})) {}
    Variant& operator=(Variant other) noexcept
    {
        std::swap(v_, other.v_);
        return *this;
    }
    ~Variant() { VariantClear(&v_); }

    static Variant I4(LONG value);
    static Variant I2(SHORT value);
    static Variant Bool(bool value);
    static Variant String(std::string_view utf8);
    static Variant Date(DATE value);
    static Variant Error(SCODE code);
    static Variant Null();
    // The argument an automation caller leaves out: VT_ERROR with DISP_E_PARAMNOTFOUND.
    static Variant Missing() { return Error(DISP_E_PARAMNOTFOUND); }
    // Adds a reference; a null object gives VT_DISPATCH / VT_UNKNOWN holding null.
    static Variant Dispatch(IDispatch* object);
    static Variant Unknown(IUnknown* object);
    // A copy of v (by-reference variants stay references).
    static Variant Copy(const VARIANT& v);
    // Takes over what v holds and leaves v VT_EMPTY.
    static Variant Attach(VARIANT& v);

    VARIANT* Put()
    {
        Reset();
        return &v_;
    }
    VARIANT Detach() { return std::exchange(v_, VARIANT{}); }
    void Reset() { VariantClear(&v_); }

    VARTYPE Type() const { return v_.vt; }
    const VARIANT& Get() const { return v_; }
    VARIANT& Get() { return v_; }

    // The value as text (VariantChangeType to VT_BSTR with flags); false when it has none.
    bool ToText(std::string& out, USHORT flags = 0) const;

private:
    VARIANT v_{};
};

}  // namespace qbwin
