#include "host/sim/library_exports.h"

#include <cstdio>

#include "qbwin/resources.h"

namespace qbsim {

using namespace qbwin;

HRESULT RunRegistrationExport(const std::string& library, bool doRegister, std::string& problem)
{
    const HMODULE module = LoadLibrary(library.c_str());
    if (!module) {
        problem = "cannot load " + library;
        return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_MOD_NOT_FOUND);
    }
    using Export = HRESULT (*)();
    const char* name = doRegister ? "DllRegisterServer" : "DllUnregisterServer";
    const auto run = reinterpret_cast<Export>(GetProcAddress(module, name));
    HRESULT hr = E_FAIL;
    if (!run)
        problem = library + " has no " + name;
    else
        hr = run();
    FreeLibrary(module);
    return hr;
}

std::string DescribeResult(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    const char* meaning = nullptr;
    switch (static_cast<unsigned>(hr)) {
    case 0x80070005u: meaning = "access denied"; break;
    case 0x80070002u: meaning = "not found"; break;
    case 0x8007007Eu: meaning = "the library cannot be loaded"; break;
    case 0x80004005u: meaning = "unspecified failure"; break;
    case 0x80040154u: meaning = "class not registered"; break;
    default: break;
    }
    return meaning ? std::string(code) + " (" + meaning + ")" : std::string(code);
}

}  // namespace qbsim
