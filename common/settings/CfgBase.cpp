#include "settings/CfgBase.h"

#include <algorithm>
#include <vector>

#include "qbwin/registry.h"
#include "qbwin/text.h"
#include "settings/Blowfish.h"

using namespace qbwin;

namespace {

constexpr const char* kKeyClass = "Application Global Data";

// Opens (creating when missing) a key below HKEY_CURRENT_USER with the settings' key class.
LONG OpenSettingsKey(RegKey& key, const std::string& path, REGSAM access)
{
    return key.Create(HKEY_CURRENT_USER, path, kKeyClass, access);
}

// A value's bytes, whatever their length: the value is sized first and read again when the
// other library changed it meanwhile.
HRESULT QueryBytes(HKEY key, std::string_view name, std::vector<std::uint8_t>& out)
{
    DWORD size = 0;
    if (RegQueryValueEx(key, name, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return E_FAIL;
    std::vector<std::uint8_t> buffer(size);
    LONG rc;
    do {
        size = static_cast<DWORD>(buffer.size());
        rc = RegQueryValueEx(key, name, nullptr, buffer.data(), &size);
        if (rc == ERROR_MORE_DATA)
            buffer.resize(size);
    } while (rc == ERROR_MORE_DATA);
    if (rc != ERROR_SUCCESS)
        return E_FAIL;
    buffer.resize(size);
    out = std::move(buffer);
    return S_OK;
}

// A text value of any length, up to its first NUL, whatever its stored type, so long texts
// (a Gateways list of many plug-ins) read whole.
HRESULT QueryText(HKEY key, std::string_view name, std::string& out)
{
    std::vector<std::uint8_t> bytes;
    if (FAILED(QueryBytes(key, name, bytes)))
        return E_FAIL;
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    out.assign(begin, std::find(begin, begin + bytes.size(), '\0'));
    return S_OK;
}

}  // namespace

CCfgBase::CCfgBase() = default;

CCfgBase::~CCfgBase() = default;

std::string CCfgBase::GetKeyPath()
{
    RegKey vendor;
    if (vendor.Create(HKEY_CURRENT_USER, "Software\\" + m_strVendorKey, kKeyClass, KEY_ALL_ACCESS) == ERROR_SUCCESS) {
        RegKey product;
        product.Create(vendor.get(), m_strProductKey, kKeyClass, KEY_ALL_ACCESS);
    }
    m_strKeyPath = text::Format("Software\\%s\\%s", m_strVendorKey.c_str(), m_strProductKey.c_str());
    return m_strKeyPath;
}

void CCfgBase::SetValue(std::string_view name, DWORD type, const std::uint8_t* bytes, DWORD length)
{
    RegKey key;
    if (OpenSettingsKey(key, GetKeyPath(), KEY_ALL_ACCESS) == ERROR_SUCCESS)
        RegSetValueEx(key.get(), name, type, bytes, length);
}

void CCfgBase::SetString(std::string_view name, std::string_view value)
{
    const std::string data(value);  // stored with its terminating NUL
    SetValue(name, REG_SZ, reinterpret_cast<const std::uint8_t*>(data.c_str()), static_cast<DWORD>(data.size() + 1));
}

void CCfgBase::SetDword(std::string_view name, DWORD value)
{
    SetValue(name, REG_DWORD, reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
}

void CCfgBase::SetBinary(std::string_view name, const std::uint8_t* bytes, DWORD length)
{
    SetValue(name, REG_BINARY, bytes, length);
}

HRESULT CCfgBase::GetString(std::string_view name, std::string& out)
{
    RegKey key;
    if (OpenSettingsKey(key, GetKeyPath(), KEY_READ) != ERROR_SUCCESS)
        return E_FAIL;
    return QueryText(key.get(), name, out);
}

HRESULT CCfgBase::GetDword(std::string_view name, DWORD& out)
{
    RegKey key;
    if (OpenSettingsKey(key, GetKeyPath(), KEY_READ) != ERROR_SUCCESS)
        return E_FAIL;
    DWORD size = sizeof out;
    const LONG rc = RegQueryValueEx(key.get(), name, nullptr, reinterpret_cast<std::uint8_t*>(&out), &size);
    return rc == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT CCfgBase::GetBinary(std::string_view name, std::vector<std::uint8_t>& out)
{
    RegKey key;
    if (OpenSettingsKey(key, GetKeyPath(), KEY_READ) != ERROR_SUCCESS)
        return E_FAIL;
    return QueryBytes(key.get(), name, out);
}

HRESULT CCfgBase::GetBinary(std::string_view name, std::uint8_t* buffer, DWORD& length)
{
    std::fill(buffer, buffer + length, std::uint8_t{0});
    RegKey key;
    if (OpenSettingsKey(key, GetKeyPath(), KEY_READ) != ERROR_SUCCESS)
        return E_FAIL;
    DWORD size = length;
    if (RegQueryValueEx(key.get(), name, nullptr, buffer, &size) != ERROR_SUCCESS)
        return E_FAIL;
    length = size;
    return S_OK;
}

void CCfgBase::LoadHost(std::string& out)
{
    {
        RegKey key;
        if (OpenSettingsKey(key, GetKeyPath(), KEY_READ) != ERROR_SUCCESS) {
            out = g_strHost;
            return;
        }
        if (QueryText(key.get(), "Host", out) == S_OK)
            return;
    }
    out = g_strHost;
    SetString("Host", out);
}

HRESULT CCfgBase::GetServiceUrl(std::string& out, std::optional<std::string_view> path)
{
    RegKey key;
    if (OpenSettingsKey(key, GetKeyPath(), KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return E_FAIL;

    std::string host;
    if (QueryText(key.get(), "Host", host) != S_OK) {
        host = g_strHost;
        SetString("Host", host);
    }

    std::string servicePath;
    if (path) {
        servicePath = *path;
    } else if (QueryText(key.get(), "ServicePortPath", servicePath) != S_OK) {
        servicePath = g_strServicePath;
        SetString("ServicePortPath", servicePath);
    }

    const char* format = GetPort() == 443 ? "https://%s/%s" : "http://%s/%s";
    out = text::Format(format, host.c_str(), servicePath.c_str());
    return S_OK;
}

std::uint16_t CCfgBase::GetPort()
{
    DWORD ssl = 1;
    GetDword("SSL", ssl);
    return ssl != 0 ? 443 : 80;
}

DWORD CCfgBase::GetLogXML()
{
    const std::string path = text::Format("%s\\%s", GetKeyPath().c_str(), "Advanced");
    RegKey key;
    if (OpenSettingsKey(key, path, KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueEx(key.get(), "LogXML", nullptr, reinterpret_cast<std::uint8_t*>(&value), &size) !=
        ERROR_SUCCESS) {
        value = 0;
        RegSetValueEx(key.get(), "LogXML", REG_DWORD, reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
    }
    return value;
}

HRESULT CCfgBase::GetCmdBarState(CCmdBarState& state)
{
    // Read in order; the first missing value ends the read, with the fields before it updated.
    struct Field { const char* name; std::int32_t* target; };
    const Field fields[] = {
        {"CmdBarTop", &state.Top},           {"CmdBarLeft", &state.Left},
        {"CmdBarPos", &state.Position},      {"CmdBarRowIndex", &state.RowIndex},
        {"CmdBarVisible", &state.Visible},
    };
    for (const Field& field : fields) {
        DWORD value = static_cast<DWORD>(*field.target);
        const HRESULT hr = GetDword(field.name, value);
        if (FAILED(hr))
            return hr;
        *field.target = static_cast<std::int32_t>(value);
    }
    return S_OK;
}

HRESULT CCfgBase::GetInstallDir(std::string& out)
{
    out.clear();
    RegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, "CLSID\\" + m_strClsid + "\\InprocServer32", KEY_READ) != ERROR_SUCCESS)
        return E_FAIL;
    std::string path;
    if (QueryText(key.get(), "", path) != S_OK)
        return E_FAIL;
    // Case-sensitive, as the registered path is written by our own registration.
    for (auto at = path.find(m_strModuleFile); !m_strModuleFile.empty() && at != std::string::npos;
         at = path.find(m_strModuleFile, at))
        path.erase(at, m_strModuleFile.size());
    out = path;
    return S_OK;
}
