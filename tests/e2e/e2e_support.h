// The end-to-end tests' common ground: the real add-in library, its four exports called as a
// registering tool or the platform's COM calls them, and whether the library is loaded.
#pragma once

#include <dlfcn.h>

#include <string>

#include "qbwin/com.h"
#include "qbwin/resources.h"

namespace e2etest {

inline const char* const kLibrary = QB_QUILLPOST;
inline const char* const kProgId = "Quillbrook.OutlookAddin";
inline const char* const kClsid = "{70F2E603-48A4-4df7-B60A-AA85C4B70C7B}";
inline const char* const kAddinsKey = "Software\\Microsoft\\Office\\Outlook\\Addins\\Quillbrook.OutlookAddin";
inline const char* const kSettingsKey = "Software\\Quillbrook\\Quillbrook for Outlook";
// {70F2E603-48A4-4df7-B60A-AA85C4B70C7B}
constexpr qbwin::CLSID kAddinClsid{0x70F2E603, 0x48A4, 0x4DF7, {0xB6, 0x0A, 0xAA, 0x85, 0xC4, 0xB7, 0x0C, 0x7B}};

// The library loaded for the object's lifetime, with its exports.
class Exports {
public:
    Exports() : module_(qbwin::LoadLibrary(kLibrary)) {}
    ~Exports()
    {
        if (module_)
            qbwin::FreeLibrary(module_);
    }
    Exports(const Exports&) = delete;
    Exports& operator=(const Exports&) = delete;

    bool Loaded() const { return static_cast<bool>(module_); }
    qbwin::HRESULT Register() const { return Call("DllRegisterServer"); }
    qbwin::HRESULT Unregister() const { return Call("DllUnregisterServer"); }
    qbwin::HRESULT CanUnloadNow() const { return Call("DllCanUnloadNow"); }
    qbwin::HRESULT GetClassObject(qbwin::REFCLSID clsid, qbwin::REFIID iid, void** out) const
    {
        const auto get = reinterpret_cast<qbwin::DllGetClassObjectFn>(qbwin::GetProcAddress(module_, "DllGetClassObject"));
        return get ? get(clsid, iid, out) : qbwin::E_FAIL;
    }

private:
    qbwin::HRESULT Call(const char* name) const
    {
        using Fn = qbwin::HRESULT (*)();
        const auto fn = reinterpret_cast<Fn>(qbwin::GetProcAddress(module_, name));
        return fn ? fn() : qbwin::E_FAIL;
    }

    qbwin::HMODULE module_;
};

// Whether the process has the library loaded now.
inline bool LibraryLoaded()
{
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

}  // namespace e2etest
