// The server's exports: its class object, unloading, and self-registration.
#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>

#include "GatewayObject.h"
#include "Module.h"
#include "SampleGateway.h"
#include "qbwin/com_object.h"
#include "qbwin/registry.h"

using namespace qbwin;

namespace samplegw {
namespace {

std::atomic<long> g_users{0};

constexpr const char* kDescription = "Quillbrook Sample Gateway";

void LockServer(bool locked) { locked ? LockModule() : UnlockModule(); }

std::string ClassKey() { return "CLSID\\" + FormatGuid(kClsid); }

LONG SetText(const std::string& keyPath, std::string_view name, const std::string& value)
{
    RegKey key;
    if (const LONG error = key.Create(HKEY_CLASSES_ROOT, keyPath, "", KEY_WRITE); error != ERROR_SUCCESS)
        return error;
    return RegSetValueEx(key.get(), name, REG_SZ, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
}

LONG MakeKey(const std::string& keyPath)
{
    RegKey key;
    return key.Create(HKEY_CLASSES_ROOT, keyPath, "", KEY_WRITE);
}

// The absolute path this library was loaded from.
bool ModulePath(std::string& path)
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname)
        return false;
    char resolved[PATH_MAX];
    path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    return true;
}

LONG WriteKeys(const std::string& library)
{
    struct Value {
        std::string key;
        const char* name;
        std::string text;
    };
    const std::string classKey = ClassKey();
    const std::string progId = kProgId;
    const Value values[] = {
        {classKey, "", kDescription},
        {classKey + "\\InprocServer32", "", library},
        {classKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {classKey + "\\ProgID", "", progId},
        {progId, "", kDescription},
        {progId + "\\CLSID", "", FormatGuid(kClsid)},
    };
    for (const Value& value : values)
        if (const LONG error = SetText(value.key, value.name, value.text); error != ERROR_SUCCESS)
            return error;
    return MakeKey(classKey + "\\Implemented Categories\\" + FormatGuid(CATID_Gateway));
}

LONG DeleteKeys()
{
    for (const std::string& key : {ClassKey(), std::string(kProgId)}) {
        const LONG error = RegDeleteTree(HKEY_CLASSES_ROOT, key);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            return error;
    }
    return ERROR_SUCCESS;
}

}  // namespace

void LockModule() { ++g_users; }
void UnlockModule() { --g_users; }
bool ModuleInUse() { return g_users != 0; }

}  // namespace samplegw

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return ClassFactory<samplegw::GatewayObject, samplegw::LockServer>::Serve(samplegw::kClsid, clsid, iid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return samplegw::ModuleInUse() ? S_FALSE : S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    std::string library;
    if (!samplegw::ModulePath(library))
        return E_UNEXPECTED;
    const LONG error = samplegw::WriteKeys(library);
    if (error == ERROR_SUCCESS)
        return S_OK;
    // Half a registration would list a class that cannot be created.
    samplegw::DeleteKeys();
    return HRESULT_FROM_WIN32(error);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return HRESULT_FROM_WIN32(samplegw::DeleteKeys());
}
