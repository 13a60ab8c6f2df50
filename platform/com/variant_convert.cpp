// VariantChangeType: the platform's coercions between the types we carry. Numbers round
// half to even; a BSTR converts to a number when all of it (blanks aside) is one, and to
// a boolean also from "True"/"False"; a boolean's text is "-1"/"0" unless VARIANT_ALPHABOOL
// asks for "True"/"False"; a date's text is the en-US form "M/D/YYYY h:mm:ss AM" with the
// date left out at day zero and the time at midnight.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include "qbwin/com.h"
#include "qbwin/com_ptr.h"
#include "qbwin/text.h"

namespace qbwin {

namespace {

std::optional<double> ParseNumber(BSTR text)
{
    const std::string utf8 = BstrToUtf8(text);
    const std::string_view trimmed = text::Trim(utf8, " \t");
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
        return std::nullopt;
    const std::string digits(trimmed);
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    if (end != digits.c_str() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The source as a number, for the numeric and boolean targets.
HRESULT NumberOf(const VARIANT& v, double& out)
{
    switch (v.vt) {
    case VT_EMPTY: out = 0; return S_OK;
    case VT_I2: out = v.iVal; return S_OK;
    case VT_I4: out = v.lVal; return S_OK;
    case VT_INT: out = v.intVal; return S_OK;
    case VT_UI4: out = v.ulVal; return S_OK;
    case VT_R8: out = v.dblVal; return S_OK;
    case VT_DATE: out = v.date; return S_OK;
    case VT_BOOL: out = v.boolVal ? -1 : 0; return S_OK;
    case VT_BSTR:
        if (const auto n = ParseNumber(v.bstrVal)) {
            out = *n;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    default: return DISP_E_TYPEMISMATCH;
    }
}

template <typename Int>
HRESULT ToInteger(double value, Int& out)
{
    const double rounded = std::nearbyint(value);  // the default mode rounds half to even
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max()))
        return DISP_E_OVERFLOW;
    out = static_cast<Int>(rounded);
    return S_OK;
}

// Days since 1899-12-30 to a civil date (the proleptic Gregorian calendar).
void CivilFromDays(std::int64_t days, int& year, unsigned& month, unsigned& day)
{
    constexpr std::int64_t kUnixEpoch = 25569;      // 1970-01-01
    constexpr std::int64_t kFromMarch0000 = 719468;  // 1970-01-01 counted from 0000-03-01
    const std::int64_t z = days - kUnixEpoch + kFromMarch0000;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::string DateText(DATE date)
{
    // The whole part counts days; the fraction is the time of day even before day zero.
    const double whole = std::trunc(date);
    auto seconds = static_cast<std::int64_t>(std::nearbyint(std::fabs(date - whole) * 86400.0));
    auto days = static_cast<std::int64_t>(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += date < 0 ? -1 : 1;
    }
    std::string out;
    if (days != 0) {
        int year = 0;
        unsigned month = 0, day = 0;
        CivilFromDays(days, year, month, day);
        out = text::Format("%u/%u/%d", month, day, year);
    }
    if (seconds != 0 || days == 0) {
        const auto hour = static_cast<int>(seconds / 3600);
        const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
        out += text::Format("%s%d:%02d:%02d %s", out.empty() ? "" : " ", hour12,
                            static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                            hour < 12 ? "AM" : "PM");
    }
    return out;
}

HRESULT TextOf(const VARIANT& v, USHORT flags, std::string& out)
{
    switch (v.vt) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_I2: out = std::to_string(v.iVal); return S_OK;
    case VT_I4: out = std::to_string(v.lVal); return S_OK;
    case VT_INT: out = std::to_string(v.intVal); return S_OK;
    case VT_UI4: out = std::to_string(v.ulVal); return S_OK;
    case VT_R8: out = text::Format("%.15G", v.dblVal); return S_OK;
    case VT_DATE: out = DateText(v.date); return S_OK;
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL)
            out = v.boolVal ? "True" : "False";
        else
            out = v.boolVal ? "-1" : "0";
        return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT BoolOf(const VARIANT& v, VARIANT_BOOL& out)
{
    if (v.vt == VT_BSTR) {
        const std::string utf8 = BstrToUtf8(v.bstrVal);
        const std::string_view word = text::Trim(utf8, " \t");
        if (text::EqualsNoCase(word, "True") || text::EqualsNoCase(word, "False")) {
            out = text::EqualsNoCase(word, "True") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    double n = 0;
    if (const HRESULT hr = NumberOf(v, n); FAILED(hr))
        return hr;
    out = n != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// A scalar src (by value, not an object) converted to vt into out.
HRESULT ConvertScalar(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT& out)
{
    if (src.vt == VT_NULL || src.vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    out = VARIANT{};
    out.vt = vt;
    double n = 0;
    HRESULT hr = S_OK;
    switch (vt) {
    case VT_BSTR: {
        std::string textValue;
        if (FAILED(hr = TextOf(src, flags, textValue)))
            return hr;
        out.bstrVal = BstrFromUtf8(textValue);
        return out.bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    case VT_BOOL:
        return BoolOf(src, out.boolVal);
    case VT_DATE:
        // Date text is not parsed; numbers are days.
        if (src.vt == VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        if (SUCCEEDED(hr = NumberOf(src, n)))
            out.date = n;
        return hr;
    case VT_R8:
        if (SUCCEEDED(hr = NumberOf(src, n)))
            out.dblVal = n;
        return hr;
    case VT_I2:
        return SUCCEEDED(hr = NumberOf(src, n)) ? ToInteger(n, out.iVal) : hr;
    case VT_I4:
        return SUCCEEDED(hr = NumberOf(src, n)) ? ToInteger(n, out.lVal) : hr;
    case VT_INT:
        return SUCCEEDED(hr = NumberOf(src, n)) ? ToInteger(n, out.intVal) : hr;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// The object's value property, the way a scalar is read from an object.
HRESULT ValueProperty(IDispatch* object, VARIANT& out)
{
    if (!object)
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS none;
    out = VARIANT{};
    const HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                      &out, nullptr, nullptr);
    return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
}

HRESULT ConvertObject(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT& out)
{
    out = VARIANT{};
    IUnknown* object = src.vt == VT_DISPATCH ? src.pdispVal : src.punkVal;
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        out.vt = vt;
        if (!object)
            return S_OK;
        return object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                      reinterpret_cast<void**>(&out.punkVal));
    }
    if (flags & VARIANT_NOVALUEPROP)
        return DISP_E_TYPEMISMATCH;
    ComPtr<IDispatch> dispatch;
    if (object && src.vt == VT_UNKNOWN)
        object->QueryInterface(IID_IDispatch, dispatch.PutVoid());
    else
        dispatch = ComPtr<IDispatch>(src.pdispVal);
    Variant value;
    if (const HRESULT hr = ValueProperty(dispatch.Get(), *value.Put()); FAILED(hr))
        return hr;
    // One level: a value that is itself an object does not convert further.
    return VariantChangeType(&out, &value.Get(), flags | VARIANT_NOVALUEPROP, vt);
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt)
{
    if (!dest || !src)
        return E_INVALIDARG;
    Variant source;
    if (const HRESULT hr = VariantCopyInd(source.Put(), src); FAILED(hr))
        return hr;
    Variant result;
    HRESULT hr = S_OK;
    const VARTYPE from = source.Type();
    if (from == vt || vt == VT_EMPTY)
        result = vt == VT_EMPTY ? Variant() : source;
    else if (from == VT_DISPATCH || from == VT_UNKNOWN)
        hr = ConvertObject(source.Get(), flags, vt, *result.Put());
    else if (vt == VT_DISPATCH || vt == VT_UNKNOWN)
        hr = DISP_E_TYPEMISMATCH;
    else
        hr = ConvertScalar(source.Get(), flags, vt, *result.Put());
    if (FAILED(hr))
        return hr;
    if (const HRESULT cleared = VariantClear(dest); FAILED(cleared))
        return cleared;
    *dest = result.Detach();
    return S_OK;
}

}  // namespace qbwin
