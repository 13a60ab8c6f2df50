// The four exports of libQuillprefs.so, the only symbols it shows.
#include "QuillprefsApp.h"
#include "QuillprefsModule.h"

using namespace qbwin;

namespace {

// The framework's entry at load: the application object takes its module.
[[gnu::constructor]] void StartLibrary()
{
    theApp.InitInstance();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return _Module.DllCanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return _Module.DllGetClassObject(clsid, iid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return _Module.DllRegisterServer();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return _Module.DllUnregisterServer();
}
