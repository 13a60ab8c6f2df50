#include "Registration.h"

#include "AddinModule.h"
#include "AddinState.h"
#include "Resource.h"
#include "qbwin/registrar.h"
#include "qbwin/typelib.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

constexpr const char* kAppId = "{B5AD5E54-34D2-488C-A592-A6EBD7B30FED}";
constexpr DWORD kModulePathBytes = 4096;
constexpr DWORD kSubKeyChars = 256;

HRESULT FromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

// What is not there is removed already.
HRESULT Removed(LONG error) { return error == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(error); }

void KeepFirst(HRESULT& first, HRESULT hr)
{
    if (SUCCEEDED(first) && FAILED(hr))
        first = hr;
}

HRESULT ModulePath(std::string& out)
{
    std::string path(kModulePathBytes, '\0');
    const DWORD length = GetModuleFileName(AddinModule(), path.data(), kModulePathBytes);
    // A cut path would register a library that is not there.
    if (length == 0 || length >= kModulePathBytes)
        return E_FAIL;
    path.resize(length);
    out = std::move(path);
    return S_OK;
}

HRESULT SetText(HKEY key, const char* name, const std::string& text)
{
    return FromWin32(RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                   static_cast<DWORD>(text.size() + 1)));
}

HRESULT SetDword(HKEY key, const char* name, DWORD value)
{
    return FromWin32(
        RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const std::uint8_t*>(&value), sizeof value));
}

std::string OfficeAddinPath(std::string_view application, const std::string& progId)
{
    return "Software\\Microsoft\\Office\\" + std::string(application) + "\\Addins\\" + progId;
}

}  // namespace

HRESULT RegisterAppId(bool doRegister)
{
    return UpdateRegistryFromResource(AddinModule(), static_cast<int>(IDR_APPID_SCRIPT), doRegister,
                                      {{"APPID", kAppId}});
}

HRESULT SetClassesRootKey(const char* subKey, const char* value, const std::string& parent)
{
    const std::string path = subKey ? parent + "\\" + subKey : parent;
    RegKey key;
    if (const LONG error = key.Create(HKEY_CLASSES_ROOT, path, "", KEY_ALL_ACCESS); error != ERROR_SUCCESS)
        return FromWin32(error);
    return value ? SetText(key.get(), "", value) : S_OK;
}

HRESULT WriteOfficeAddinKey(HKEY hive, const std::string& friendlyName, const std::string& progId)
{
    RegKey key;
    if (const LONG error = key.Create(hive, OfficeAddinPath("Outlook", progId), "", KEY_ALL_ACCESS);
        error != ERROR_SUCCESS)
        return FromWin32(error);
    HRESULT hr = SetDword(key.get(), "LoadBehavior", 3);
    KeepFirst(hr, SetDword(key.get(), "CommandLineSafe", 0));
    if (!friendlyName.empty()) {
        KeepFirst(hr, SetText(key.get(), "FriendlyName", friendlyName));
        KeepFirst(hr, SetText(key.get(), "Description", friendlyName));
    }
    return hr;
}

HRESULT RegisterAddIn(const std::string& modulePath)
{
    const CConfig config;
    const std::string clsidKey = "CLSID\\" + config.ClsidString();
    const std::string& name = config.FriendlyName();
    const std::string& progId = config.ProgID();
    for (const HRESULT hr : {SetClassesRootKey(nullptr, name.c_str(), clsidKey),
                             SetClassesRootKey("InprocServer32", modulePath.c_str(), clsidKey),
                             SetClassesRootKey("ProgID", progId.c_str(), clsidKey),
                             SetClassesRootKey(nullptr, name.c_str(), progId),
                             SetClassesRootKey("CLSID", config.ClsidString().c_str(), progId)}) {
        if (FAILED(hr))
            return hr;
    }
    const HKEY hive = OutlookVersionBelow(GetOutlookVersion(), "12") ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    return WriteOfficeAddinKey(hive, name, progId);
}

LONG DeleteKeyTree(HKEY hive, const std::string& path)
{
    RegKey key;
    if (const LONG error = key.Open(hive, path, KEY_ALL_ACCESS); error != ERROR_SUCCESS)
        return error;
    for (;;) {
        char name[kSubKeyChars];
        DWORD chars = kSubKeyChars;
        const LONG found = RegEnumKeyEx(key.get(), 0, name, &chars);
        if (found == ERROR_NO_MORE_ITEMS)
            break;
        if (found != ERROR_SUCCESS)
            return found;
        if (const LONG error = DeleteKeyTree(key.get(), std::string(name, chars)); error != ERROR_SUCCESS)
            return error;
    }
    key.reset();
    return RegDeleteKey(hive, path);
}

HRESULT DeleteOfficeAddinKey(std::string_view application, const std::string& progId, HKEY hive)
{
    return Removed(DeleteKeyTree(hive, OfficeAddinPath(application, progId)));
}

HRESULT UnregisterAddIn()
{
    const CConfig config;
    const std::string& progId = config.ProgID();
    HRESULT first = Removed(DeleteKeyTree(HKEY_CLASSES_ROOT, "CLSID\\" + config.ClsidString()));
    KeepFirst(first, Removed(DeleteKeyTree(HKEY_CLASSES_ROOT, progId)));
    KeepFirst(first, DeleteOfficeAddinKey("Word", progId, HKEY_LOCAL_MACHINE));
    KeepFirst(first, DeleteOfficeAddinKey("Word", progId, HKEY_CURRENT_USER));
    KeepFirst(first, DeleteOfficeAddinKey("Outlook", progId, HKEY_LOCAL_MACHINE));
    KeepFirst(first, DeleteOfficeAddinKey("Outlook", progId, HKEY_CURRENT_USER));
    return first;
}

HRESULT RegisterServer()
{
    std::string path;
    if (const HRESULT hr = ModulePath(path); FAILED(hr))
        return hr;
    if (const HRESULT hr = RegisterAppId(true); FAILED(hr))
        return hr;
    if (const HRESULT hr = AtlRegisterTypeLib(AddinModule()); FAILED(hr))
        return hr;
    // The library has no framework class factories of its own to register.
    return RegisterAddIn(path);
}

HRESULT UnregisterServer()
{
    // Every step runs: a step that finds nothing to remove leaves the others to do theirs.
    HRESULT first = RegisterAppId(false);
    if (const HRESULT hr = AtlUnRegisterTypeLib(AddinModule()); hr != TYPE_E_REGISTRYACCESS)
        KeepFirst(first, hr);  // "not registered" is removed already
    KeepFirst(first, UnregisterAddIn());
    // The user's settings and stored credentials go too; the vendor's key stays.
    CConfig config;
    const std::string settings = config.GetKeyPath();
    KeepFirst(first, Removed(RegDeleteTree(HKEY_CURRENT_USER, settings)));
    return first;
}
