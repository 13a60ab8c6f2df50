// Modules and their resources.
//
// A module is a loaded shared library or the program, named as on the platform by its base
// address (HMODULE); a module that is not loaded gives ERROR_MOD_NOT_FOUND. Its resources are
// compiled into it from readable sources (qb_add_resources in CMake: a list file in the
// library's res/ folder naming string tables, bitmaps, icons and raw data by id), and the
// generated code registers them under the module while it is loaded (ModuleResources below).
// A module without resources gives ERROR_RESOURCE_DATA_NOT_FOUND, a type it has none of
// ERROR_RESOURCE_TYPE_NOT_FOUND, a missing name or id ERROR_RESOURCE_NAME_NOT_FOUND.
//
// How the resources are kept:
//  - RT_BITMAP: the bitmap file without its 14-byte file header, a packed DIB as the platform
//    keeps it;
//  - RT_ICON: the icon file whole (LoadIcon is not provided yet);
//  - RT_RCDATA and named types: the file's bytes;
//  - strings: one entry per id, read with LoadString only (FindResource of RT_STRING finds
//    nothing, as the blocks of sixteen are not kept). Text is UTF-8.
// UI thread only, like the rest of the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qbwin/errors.h"
#include "qbwin/gdi.h"
#include "qbwin/handles.h"

namespace qbwin {

struct HMODULE {
    std::uintptr_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(HMODULE, HMODULE) = default;
};
using HINSTANCE = HMODULE;

// A found resource: its entry in the module's table.
struct HRSRC {
    std::uintptr_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(HRSRC, HRSRC) = default;
};

inline constexpr WORD RT_BITMAP = 2;
inline constexpr WORD RT_ICON = 3;
inline constexpr WORD RT_DIALOG = 5;
inline constexpr WORD RT_STRING = 6;
inline constexpr WORD RT_RCDATA = 10;
inline constexpr WORD RT_GROUP_ICON = 14;
inline constexpr WORD RT_VERSION = 16;
inline constexpr WORD RT_HTML = 23;

// A resource's type or name: a number, or a name compared without regard to ASCII case
// ("#123" is the number 123, as on the platform).
class ResourceName {
public:
    ResourceName(int id) : id_(static_cast<WORD>(id)) {}
    ResourceName(const char* name) : ResourceName(std::string_view(name ? name : "")) {}
    ResourceName(std::string_view name);

    bool Matches(WORD id, const char* name) const;
    // The number, or 0 for a name.
    int Id() const { return name_.empty() ? id_ : 0; }

private:
    WORD id_ = 0;
    std::string name_;
};

// One resource as the generated code lists it: a type and a name, each a number or (when
// its text is not null) a name, and the bytes.
struct ResourceEntry {
    WORD typeId;
    const char* typeName;
    WORD nameId;
    const char* nameName;
    const unsigned char* data;
    std::size_t size;
};

struct StringEntry {
    UINT id;
    const char* text;
    std::size_t length;
};

// Made by the generated code of each module with resources, as a static object: it
// registers the tables under the module that holds it, and takes them away again when the
// module unloads.
class ModuleResources {
public:
    ModuleResources(const ResourceEntry* entries, std::size_t entryCount, const StringEntry* strings,
                    std::size_t stringCount);
    ~ModuleResources();
    ModuleResources(const ModuleResources&) = delete;
    ModuleResources& operator=(const ModuleResources&) = delete;
};

HRSRC FindResource(HMODULE module, ResourceName name, ResourceName type);
// A handle for LockResource (not a memory block: the Global calls refuse it), valid while
// the module is loaded.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The resource's bytes, read-only; null for a stale handle.
const void* LockResource(HGLOBAL resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Nothing to free: always FALSE, as on the platform.
BOOL FreeResource(HGLOBAL resource);

// Copies at most size - 1 bytes of the string (never cutting a UTF-8 sequence) and a NUL;
// the bytes copied, 0 with ERROR_RESOURCE_NAME_NOT_FOUND for a missing id.
int LoadString(HINSTANCE module, UINT id, char* buffer, int size);
// The whole string; false for a missing id.
bool LoadString(HINSTANCE module, UINT id, std::string& out);

// A bitmap resource as a device-dependent bitmap at the display's depth (monochrome for a
// 1-bit bitmap).
HBITMAP LoadBitmap(HINSTANCE module, ResourceName name);

inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;

inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_MONOCHROME = 0x0001;
inline constexpr UINT LR_LOADFROMFILE = 0x0010;
inline constexpr UINT LR_LOADTRANSPARENT = 0x0020;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
inline constexpr UINT LR_LOADMAP3DCOLORS = 0x1000;
inline constexpr UINT LR_CREATEDIBSECTION = 0x2000;
inline constexpr UINT LR_SHARED = 0x8000;

// Bitmaps only, at their own size (width and height 0 or the bitmap's own), with
// LR_DEFAULTCOLOR, LR_LOADMAP3DCOLORS (the colour table's greys 128, 192 and 223 become the
// system colours COLOR_3DSHADOW, COLOR_3DFACE and COLOR_3DLIGHT; a bitmap without a colour
// table is left as it is), LR_CREATEDIBSECTION (the bitmap keeps 1, 24 or 32 bits per pixel;
// 4 and 8 become 32), LR_DEFAULTSIZE and LR_SHARED. Anything else gives ERROR_NOT_SUPPORTED.
HANDLE LoadImage(HINSTANCE module, ResourceName name, UINT type, int width, int height, UINT flags);

// Library loading. LoadLibrary and a counting GetModuleHandleEx each need a FreeLibrary.
HMODULE LoadLibrary(const char* path);
BOOL FreeLibrary(HMODULE module);
// The program for a null name; else a loaded module by path or file name.
HMODULE GetModuleHandle(const char* name);

inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// With FROM_ADDRESS, nameOrAddress is any address inside the module: how a library finds
// its own handle. Without it, a name as for GetModuleHandle.
BOOL GetModuleHandleEx(DWORD flags, const void* nameOrAddress, HMODULE* out);
// The module's path, cut to size - 1 bytes and a NUL when longer (the result is then size,
// with ERROR_INSUFFICIENT_BUFFER).
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);
void* GetProcAddress(HMODULE module, const char* name);

}  // namespace qbwin
