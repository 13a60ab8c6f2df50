// Type library registration under HKEY_CLASSES_ROOT (see qbwin/typelib.h for the keys).
#include <cstdint>

#include "module_path.h"
#include "qbwin/registry.h"
#include "qbwin/text.h"
#include "qbwin/typelib.h"

namespace qbwin {

namespace {

// The automation marshaller, which serves every dual and dispatch interface.
constexpr std::string_view kAutomationProxy = "{00020424-0000-0000-C000-000000000046}";

std::string VersionText(WORD major, WORD minor) { return text::Format("%x.%x", major, minor); }

std::string VersionKey(REFGUID libid, WORD major, WORD minor)
{
    return "TypeLib\\" + FormatGuid(libid) + "\\" + VersionText(major, minor);
}

std::string_view SyskindName(SYSKIND syskind)
{
    switch (syskind) {
    case SYS_WIN16: return "win16";
    case SYS_WIN32: return "win32";
    case SYS_MAC: return "mac";
    default: return "win64";
    }
}

std::string PathKey(LCID lcid, SYSKIND syskind) { return text::Format("%x\\", lcid) + std::string(SyskindName(syskind)); }

// Creates HKEY_CLASSES_ROOT\subKey and sets one string value of it.
LONG PutString(std::string_view subKey, std::string_view name, std::string_view text)
{
    RegKey key;
    LONG rc = key.Create(HKEY_CLASSES_ROOT, subKey, "", KEY_READ | KEY_WRITE);
    if (rc == ERROR_SUCCESS) {
        const std::string data = std::string(text) + '\0';
        rc = RegSetValueEx(key.get(), name, REG_SZ, reinterpret_cast<const std::uint8_t*>(data.data()),
                           static_cast<DWORD>(data.size()));
    }
    return rc;
}

// A string value without its terminator; empty when it cannot be read.
std::string GetString(HKEY key, std::string_view name)
{
    DWORD size = 0;
    if (RegQueryValueEx(key, name, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return {};
    std::string text(size, '\0');
    if (RegQueryValueEx(key, name, nullptr, reinterpret_cast<std::uint8_t*>(text.data()), &size) != ERROR_SUCCESS)
        return {};
    text.resize(size);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

bool Registered(const TypeDescription& type)
{
    return type.kind == TypeKind::DispInterface || (type.kind == TypeKind::Interface && type.oleAutomation);
}

LONG RegisterInterface(const TypeDescription& type, const TypeLibrary& library)
{
    const std::string key = "Interface\\" + FormatGuid(type.guid);
    LONG rc = PutString(key, "", type.name);
    if (rc == ERROR_SUCCESS)
        rc = PutString(key + "\\ProxyStubClsid", "", kAutomationProxy);
    if (rc == ERROR_SUCCESS)
        rc = PutString(key + "\\ProxyStubClsid32", "", kAutomationProxy);
    if (rc == ERROR_SUCCESS)
        rc = PutString(key + "\\TypeLib", "", FormatGuid(library.libid));
    if (rc == ERROR_SUCCESS)
        rc = PutString(key + "\\TypeLib", "Version", VersionText(library.majorVersion, library.minorVersion));
    return rc;
}

LONG SubkeyCount(HKEY key, DWORD& count)
{
    return RegQueryInfoKey(key, &count, nullptr, nullptr, nullptr, nullptr);
}

// The interfaces whose TypeLib key names this LIBID and version, removed whole.
LONG RemoveInterfaces(REFGUID libid, const std::string& version)
{
    RegKey interfaces;
    if (interfaces.Open(HKEY_CLASSES_ROOT, "Interface", KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
        return ERROR_SUCCESS;
    std::vector<std::string> ours;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof name;
        const LONG rc = RegEnumKeyEx(interfaces.get(), i, name, &chars);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return rc;
        RegKey typeLib;
        if (typeLib.Open(interfaces.get(), std::string(name) + "\\TypeLib", KEY_READ) != ERROR_SUCCESS)
            continue;
        const std::optional<GUID> named = ParseGuid(GetString(typeLib.get(), ""));
        if (named == libid && GetString(typeLib.get(), "Version") == version)
            ours.emplace_back(name);
    }
    for (const std::string& iid : ours) {
        if (const LONG rc = RegDeleteTree(interfaces.get(), iid); rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

// Deletes parent\name when it has no subkeys left; an absent key is already gone.
LONG DeleteIfEmpty(HKEY parent, const std::string& name)
{
    RegKey key;
    DWORD count = 0;
    if (key.Open(parent, name, KEY_READ) != ERROR_SUCCESS)
        return ERROR_SUCCESS;
    if (const LONG rc = SubkeyCount(key.get(), count); rc != ERROR_SUCCESS || count > 0)
        return rc;
    key.reset();
    const LONG rc = RegDeleteKey(parent, name);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// What is left of the version key once its path is gone: FLAGS and HELPDIR alone go with
// it; anything else (another locale's path) keeps it.
LONG RemoveVersionKey(HKEY version, const std::string& versionKey)
{
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof name;
        const LONG rc = RegEnumKeyEx(version, i, name, &chars);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return rc;
        if (!text::EqualsNoCase(name, "FLAGS") && !text::EqualsNoCase(name, "HELPDIR"))
            return ERROR_SUCCESS;
    }
    return RegDeleteTree(HKEY_CLASSES_ROOT, versionKey);
}

}  // namespace

HRESULT RegisterTypeLib(const TypeLibrary& library, std::string_view path, std::string_view helpDir)
{
    const std::string versionKey = VersionKey(library.libid, library.majorVersion, library.minorVersion);
    LONG rc = PutString(versionKey, "", library.helpString.empty() ? library.name : library.helpString);
    if (rc == ERROR_SUCCESS)
        rc = PutString(versionKey + "\\FLAGS", "", text::Format("%X", library.flags));
    if (rc == ERROR_SUCCESS && !helpDir.empty())
        rc = PutString(versionKey + "\\HELPDIR", "", helpDir);
    if (rc == ERROR_SUCCESS)
        rc = PutString(versionKey + "\\" + PathKey(library.lcid, library.syskind), "", path);
    for (const TypeDescription& type : library.types) {
        if (rc == ERROR_SUCCESS && Registered(type))
            rc = RegisterInterface(type, library);
    }
    return rc == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD majorVersion, WORD minorVersion, LCID lcid, SYSKIND syskind)
{
    const std::string versionKey = VersionKey(libid, majorVersion, minorVersion);
    RegKey version;
    if (version.Open(HKEY_CLASSES_ROOT, versionKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
        return TYPE_E_REGISTRYACCESS;
    LONG rc = RemoveInterfaces(libid, VersionText(majorVersion, minorVersion));
    if (rc == ERROR_SUCCESS) {
        rc = RegDeleteKey(version.get(), PathKey(lcid, syskind));
        if (rc == ERROR_FILE_NOT_FOUND)
            rc = ERROR_SUCCESS;
    }
    if (rc == ERROR_SUCCESS)
        rc = DeleteIfEmpty(version.get(), text::Format("%x", lcid));
    if (rc == ERROR_SUCCESS)
        rc = RemoveVersionKey(version.get(), versionKey);
    version.reset();
    if (rc == ERROR_SUCCESS)
        rc = DeleteIfEmpty(HKEY_CLASSES_ROOT, "TypeLib\\" + FormatGuid(libid));
    return HRESULT_FROM_WIN32(rc);
}

HRESULT AtlRegisterTypeLib(HMODULE module)
{
    TypeLibrary library;
    std::string path;
    if (const HRESULT hr = LoadTypeLibResource(module, library); FAILED(hr))
        return hr;
    if (const LONG rc = registrar::ModulePath(module, path); rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    // The help folder keeps its separator, as the platform's own registration writes it.
    return RegisterTypeLib(library, path, path.substr(0, path.rfind('/') + 1));
}

HRESULT AtlUnRegisterTypeLib(HMODULE module)
{
    TypeLibrary library;
    if (const HRESULT hr = LoadTypeLibResource(module, library); FAILED(hr))
        return hr;
    return UnRegisterTypeLib(library.libid, library.majorVersion, library.minorVersion, library.lcid,
                             library.syskind);
}

}  // namespace qbwin
