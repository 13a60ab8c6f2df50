// Apartments (a per-thread count), task memory, and the identifier conversions.
#include <cstdlib>
#include <cstring>

#include "com_internal.h"
#include "qbwin/text.h"

namespace qbwin {

namespace {

thread_local int t_initCount = 0;

// A CurVer chain longer than this is taken as a loop.
constexpr int kMaxCurVerHops = 8;

LPOLESTR TaskString(std::u16string_view text)
{
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (out) {
        std::memcpy(out, text.data(), text.size() * sizeof(OLECHAR));
        out[text.size()] = 0;
    }
    return out;
}

std::u16string_view Terminated(LPCOLESTR text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// A ProgID names one key directly below HKEY_CLASSES_ROOT.
bool PlausibleProgID(std::string_view progid)
{
    return !progid.empty() && progid.find('\\') == std::string_view::npos;
}

// HKEY_CLASSES_ROOT\<progid>\CLSID, CurVer aside.
HRESULT ReadProgIDClass(const std::string& progid, CLSID* clsid)
{
    std::string textValue;
    if (com::ReadClassesString(progid + "\\CLSID", "", textValue) != ERROR_SUCCESS)
        return CO_E_CLASSSTRING;
    const auto parsed = ParseGuid(textValue);
    if (!parsed)
        return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

HRESULT ResolveProgID(const std::string& progid, CLSID* clsid, int hops)
{
    std::string next;
    if (hops < kMaxCurVerHops && com::ReadClassesString(progid + "\\CurVer", "", next) == ERROR_SUCCESS &&
        PlausibleProgID(next) && !text::EqualsNoCase(next, progid) &&
        SUCCEEDED(ResolveProgID(next, clsid, hops + 1)))
        return S_OK;
    return ReadProgIDClass(progid, clsid);
}

}  // namespace

namespace com {

LONG ReadClassesString(std::string_view path, std::string_view name, std::string& out)
{
    RegKey key;
    if (const LONG rc = key.Open(HKEY_CLASSES_ROOT, path, KEY_QUERY_VALUE); rc != ERROR_SUCCESS)
        return rc;
    DWORD type = 0, size = 0;
    if (const LONG rc = RegQueryValueEx(key.get(), name, &type, nullptr, &size); rc != ERROR_SUCCESS)
        return rc;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_FILE_NOT_FOUND;
    std::string data(size, '\0');
    if (const LONG rc = RegQueryValueEx(key.get(), name, nullptr, reinterpret_cast<std::uint8_t*>(data.data()), &size);
        rc != ERROR_SUCCESS)
        return rc;
    data.resize(size);
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    out = std::move(data);
    return ERROR_SUCCESS;
}

std::string ClassKeyPath(REFCLSID clsid) { return "CLSID\\" + FormatGuid(clsid); }

}  // namespace com

HRESULT CoInitializeEx(void*, DWORD)
{
    return t_initCount++ > 0 ? S_FALSE : S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, 0); }

void CoUninitialize()
{
    if (t_initCount == 0 || --t_initCount > 0)
        return;
    CoFreeUnusedLibraries();
}

bool com::InitializedOnThisThread() { return t_initCount > 0; }

void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void* CoTaskMemRealloc(void* block, std::size_t bytes) { return std::realloc(block, bytes ? bytes : 1); }

void CoTaskMemFree(void* block) { std::free(block); }

HRESULT CLSIDFromString(LPCOLESTR textIn, CLSID* clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    if (!textIn) {
        *clsid = CLSID_NULL;
        return S_OK;
    }
    const std::u16string_view wide = Terminated(textIn);
    if (const auto parsed = ParseGuid(wide)) {
        *clsid = *parsed;
        return S_OK;
    }
    *clsid = CLSID_NULL;
    // A registered ProgID is taken too, but only through its own CLSID key.
    const std::string progid = text::Utf16ToUtf8(wide);
    return PlausibleProgID(progid) ? ReadProgIDClass(progid, clsid) : CO_E_CLASSSTRING;
}

HRESULT CLSIDFromProgID(LPCOLESTR progidIn, CLSID* clsid)
{
    if (!progidIn || !clsid)
        return E_INVALIDARG;
    const std::string progid = text::Utf16ToUtf8(Terminated(progidIn));
    if (!PlausibleProgID(progid))
        return CO_E_CLASSSTRING;
    return ResolveProgID(progid, clsid, 0);
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out)
{
    if (!out)
        return E_INVALIDARG;
    *out = TaskString(FormatGuidUtf16(clsid));
    return *out ? S_OK : E_OUTOFMEMORY;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int chars)
{
    const std::u16string textValue = FormatGuidUtf16(guid);
    const int needed = static_cast<int>(textValue.size()) + 1;
    if (!buffer || chars < needed)
        return 0;
    std::memcpy(buffer, textValue.c_str(), needed * sizeof(OLECHAR));
    return needed;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    std::string progid;
    if (com::ReadClassesString(com::ClassKeyPath(clsid) + "\\ProgID", "", progid) != ERROR_SUCCESS || progid.empty())
        return REGDB_E_CLASSNOTREG;
    *out = TaskString(text::Utf8ToUtf16(progid));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace qbwin
