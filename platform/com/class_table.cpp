// The process's class table: class objects registered at run time, the runtime's own
// classes, and the in-process server libraries loaded for HKEY_CLASSES_ROOT's classes.
//
// The table's lock is recursive because a library's DllGetClassObject or a factory may
// itself create objects on the same thread.
#include <dlfcn.h>

#include <mutex>
#include <vector>

#include "com_internal.h"

namespace qbwin {

namespace {

struct Library {
    std::string path;
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

struct Registration {
    DWORD cookie = 0;
    CLSID clsid;
    DWORD context = 0;
    IUnknown* object = nullptr;
};

struct ClassTable {
    std::recursive_mutex mutex;
    std::vector<Library> libraries;
    std::vector<Registration> registrations;
    DWORD nextCookie = 1;

    static ClassTable& Instance()
    {
        static ClassTable table;
        return table;
    }
};

// The library at path, loaded once. A missing or unloadable file is CO_E_DLLNOTFOUND; a
// library without DllGetClassObject is no server (CO_E_ERRORINDLL) and is not kept.
HRESULT LoadServer(ClassTable& table, const std::string& path, Library*& out)
{
    for (Library& library : table.libraries) {
        if (library.path == path) {
            out = &library;
            return S_OK;
        }
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    Library library{path, handle, reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject")),
                    reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"))};
    if (!library.getClassObject) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    table.libraries.push_back(std::move(library));
    out = &table.libraries.back();
    return S_OK;
}

HRESULT FromRegistry(ClassTable& table, REFCLSID clsid, REFIID iid, void** out)
{
    std::string path;
    if (com::ReadClassesString(com::ClassKeyPath(clsid) + "\\InprocServer32", "", path) != ERROR_SUCCESS ||
        path.empty())
        return REGDB_E_CLASSNOTREG;
    Library* library = nullptr;
    if (const HRESULT hr = LoadServer(table, path, library); FAILED(hr))
        return hr;
    const HRESULT hr = library->getClassObject(clsid, iid, out);
    if (FAILED(hr))
        *out = nullptr;
    return hr;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!com::InitializedOnThisThread())
        return CO_E_NOTINITIALIZED;
    ClassTable& table = ClassTable::Instance();
    std::lock_guard guard(table.mutex);
    for (const Registration& r : table.registrations) {
        if (r.clsid == clsid && (r.context & context))
            return r.object->QueryInterface(iid, out);
    }
    // Only in-process servers exist here: a request for any other kind finds no class.
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (clsid == CLSID_StdComponentCategoriesMgr)
        return com::CategoriesManagerClassObject(iid, out);
    return FromRegistry(table, clsid, iid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    IClassFactory* factory = nullptr;
    if (const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                            reinterpret_cast<void**>(&factory));
        FAILED(hr))
        return hr;
    HRESULT hr = factory->CreateInstance(outer, iid, out);
    factory->Release();
    if (FAILED(hr))
        *out = nullptr;
    return hr;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD, DWORD* cookie)
{
    if (!object || !cookie)
        return E_INVALIDARG;
    ClassTable& table = ClassTable::Instance();
    std::lock_guard guard(table.mutex);
    object->AddRef();
    *cookie = table.nextCookie++;
    table.registrations.push_back({*cookie, clsid, context, object});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    IUnknown* object = nullptr;
    {
        ClassTable& table = ClassTable::Instance();
        std::lock_guard guard(table.mutex);
        for (auto it = table.registrations.begin(); it != table.registrations.end(); ++it) {
            if (it->cookie == cookie) {
                object = it->object;
                table.registrations.erase(it);
                break;
            }
        }
    }
    if (!object)
        return CO_E_OBJNOTREG;
    object->Release();
    return S_OK;
}

void CoFreeUnusedLibraries()
{
    ClassTable& table = ClassTable::Instance();
    std::lock_guard guard(table.mutex);
    std::erase_if(table.libraries, [](const Library& library) {
        // A library that cannot say it is unused stays loaded, as on the platform.
        if (!library.canUnloadNow || library.canUnloadNow() != S_OK)
            return false;
        dlclose(library.handle);
        return true;
    });
}

}  // namespace qbwin
