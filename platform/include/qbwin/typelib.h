// Type libraries: what a library declares for automation, and its registration.
//
// A library carries its type library as the resource 1 of type "TYPELIB": a text in place
// of a compiled one, one declaration a line ('#' starts a comment):
//
//   library   QuillprefsLib {17AD0C2F-3694-4A4D-A71C-6C4D26ADD747} 1.0 "Quillprefs 1.0 Type Library"
//   interface IPropPage {4AD8C8EB-47B1-461C-9C42-1C85F508641F} dual "IPropPage Interface"
//   coclass   PropPage {F196B78A-AF6C-4594-8B0C-D9C3F6849C9C} "PropPage Class"
//
// The library line comes first and once; an interface may be marked dual and/or
// oleautomation; `dispinterface` declares a dispatch interface; the help string is optional.
//
// Registering writes, under HKEY_CLASSES_ROOT (versions and locale in hex, as the platform
// writes them):
//   TypeLib\{libid}\<major>.<minor>          (default) the help string, else the name
//   TypeLib\{libid}\<major>.<minor>\FLAGS    (default) the library flags, "0"
//   TypeLib\{libid}\<major>.<minor>\HELPDIR  (default) the help folder, when one is given
//   TypeLib\{libid}\<major>.<minor>\0\win64  (default) the path of the file holding it
// and for each dual, oleautomation or dispatch interface Interface\{iid} (default: its
// name) with ProxyStubClsid and ProxyStubClsid32 (the automation marshaller) and TypeLib
// (default: the LIBID; "Version": "<major>.<minor>").
//
// Unregistering a library that is not registered gives TYPE_E_REGISTRYACCESS, as on the
// platform, so a caller can tell "nothing to remove" from a failure. Otherwise it removes
// the interfaces registered for that LIBID and version, the path key, and the version and
// LIBID keys unless another version, locale or system still has keys there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qbwin/com.h"
#include "qbwin/resources.h"

namespace qbwin {

inline constexpr HRESULT TYPE_E_INVDATAREAD = static_cast<HRESULT>(0x80028018u);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = static_cast<HRESULT>(0x8002801Cu);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4Au);

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

enum class TypeKind { Interface, DispInterface, CoClass };

struct TypeDescription {
    TypeKind kind = TypeKind::Interface;
    std::string name;
    GUID guid;
    bool dual = false;
    bool oleAutomation = false;
    std::string helpString;
};

struct TypeLibrary {
    std::string name;
    GUID libid;
    WORD majorVersion = 0;
    WORD minorVersion = 0;
    LCID lcid = 0;
    SYSKIND syskind = SYS_WIN64;  // our libraries are 64-bit
    WORD flags = 0;
    std::string helpString;
    std::vector<TypeDescription> types;
};

// The type library text above: TYPE_E_INVDATAREAD, with error set to "line <n>: ...", when
// it cannot be read.
HRESULT ParseTypeLibrary(std::string_view text, TypeLibrary& out, std::string* error = nullptr);

// The module's TYPELIB resource 1: TYPE_E_CANTLOADLIBRARY when it has none.
HRESULT LoadTypeLibResource(HMODULE module, TypeLibrary& out);

// TYPE_E_REGISTRYACCESS when a key or value cannot be written. An empty helpDir writes no
// HELPDIR key.
HRESULT RegisterTypeLib(const TypeLibrary& library, std::string_view path, std::string_view helpDir);
HRESULT UnRegisterTypeLib(REFGUID libid, WORD majorVersion, WORD minorVersion, LCID lcid, SYSKIND syskind);

// How a library registers its own type library: resource 1, the module's path, its folder
// as the help folder. Unregistering reads the resource for the LIBID and version.
HRESULT AtlRegisterTypeLib(HMODULE module);
HRESULT AtlUnRegisterTypeLib(HMODULE module);

}  // namespace qbwin
