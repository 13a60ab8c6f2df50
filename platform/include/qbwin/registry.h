// The registry: three hives (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE), each
// a text file in the profile directory. Key and value names are case-insensitive (their
// spelling is kept); a value is a type and raw bytes. Every change is saved atomically
// (temporary file, fsync, rename) under a lock file, and a hive changed by another process
// is read again before the next call uses it, so two processes never lose each other's writes.
//
// The calls follow the platform's semantics, which the system's code relies on: its error
// codes, its buffer-size rules for queries (ERROR_MORE_DATA with the size needed), and
// REG_SZ data that may be stored with or without its terminating NUL. Handles are checked
// indices: a stale or foreign handle gives ERROR_INVALID_HANDLE, never undefined behaviour.
//
// The platform setting "hklm_readonly" (QB_HKLM_READONLY=1) makes HKEY_LOCAL_MACHINE
// read-only, as for a user without administrator rights: opening it for writing and
// every change under it give ERROR_ACCESS_DENIED.
//
// A hive file that cannot be read as ours is never overwritten: it is reported once on
// standard error, renamed aside ("<file>.damaged-<n>") and a fresh hive starts. The same goes
// for anything at a hive's name that is not a regular file of at most 16 MiB: a symbolic link
// is never followed (nor written through), a FIFO never waited on, a device never read. A
// change that would grow a hive past 16 MiB fails with ERROR_CANTWRITE.
//
// Reads never create the profile's folders: the Registry folder is made by the first change.
// Each change also removes what earlier saves, killed mid-write, left behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qbwin/errors.h"

namespace qbwin {

// An opaque key handle. The three predefined hives are always open.
struct HKEY {
    std::uint32_t value = 0;
    friend bool operator==(HKEY, HKEY) = default;
};

inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001u};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002u};

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Access rights (REGSAM). KEY_READ allows queries and enumeration; KEY_WRITE allows
// setting values and creating subkeys; deleting needs KEY_WRITE on the parent.
using REGSAM = DWORD;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// RegCreateKeyEx, RegOpenKeyEx and the deleting calls refuse a path that starts with '\'.

// Options of RegCreateKeyEx.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

// Dispositions reported by RegCreateKeyEx.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Creates the key (and every missing key on its path) or opens it. keyClass is stored
// with a key that is created. disposition may be null.
LONG RegCreateKeyEx(HKEY parent, std::string_view subKey, std::string_view keyClass, DWORD options,
                    REGSAM access, HKEY* result, DWORD* disposition);

// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist. An empty subKey
// opens a new handle to the parent itself.
LONG RegOpenKeyEx(HKEY parent, std::string_view subKey, REGSAM access, HKEY* result);

// Closing a predefined hive is a no-op that succeeds; closing a stale handle fails.
LONG RegCloseKey(HKEY key);

// The platform's query rules: type and size may be null. With data null, *size receives the
// size of the value. With data, *size is the buffer's size in; out it is the size stored;
// when the buffer is too small the result is ERROR_MORE_DATA, *size the size needed and the
// buffer's content undefined (we leave it untouched). An empty or null name is the key's
// default value.
LONG RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, std::uint8_t* data, DWORD* size);

// Stores the bytes as given: a REG_SZ keeps whatever terminator the caller included.
LONG RegSetValueEx(HKEY key, std::string_view name, DWORD type, const std::uint8_t* data, DWORD size);

LONG RegDeleteValue(HKEY key, std::string_view name);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKey(HKEY parent, std::string_view subKey);

// Deletes the key with all its subkeys and values; an empty subKey deletes the parent's
// contents but keeps the parent.
LONG RegDeleteTree(HKEY parent, std::string_view subKey);

// Enumeration by index; ERROR_NO_MORE_ITEMS past the end. Sizes are in characters, without
// the terminator, as the platform counts them; a too-small name buffer gives ERROR_MORE_DATA.
// For RegEnumValue, type, data and dataSize follow RegQueryValueEx's rules and may be null.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameChars);
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* type,
                  std::uint8_t* data, DWORD* dataSize);

// Number of subkeys and values, and the longest names and data (any may be null).
LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyChars, DWORD* values,
                     DWORD* maxValueNameChars, DWORD* maxValueBytes);

// The class a key was created with.
LONG RegQueryClass(HKEY key, std::string* keyClass);

// Test seam: every fsync(2) of a hive save goes through this, the new file's before it
// replaces the old one and then its folder's, so a test can watch the order or make a sync
// fail. Null restores the real call.
using SyncCall = int (*)(int fd);
void SetHiveSyncForTesting(SyncCall sync);

// Owns one open key handle and closes it when it goes.
class RegKey {
public:
    RegKey() = default;
    explicit RegKey(HKEY key) : key_(key) {}
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    RegKey(RegKey&& other) noexcept : key_(other.release()) {}
    RegKey& operator=(RegKey&& other) noexcept;
    ~RegKey() { reset(); }

    // RegCreateKeyEx / RegOpenKeyEx into this holder (closing what it held).
    LONG Create(HKEY parent, std::string_view subKey, std::string_view keyClass, REGSAM access,
                DWORD* disposition = nullptr);
    LONG Open(HKEY parent, std::string_view subKey, REGSAM access);

    HKEY get() const { return key_; }
    explicit operator bool() const { return key_.value != 0; }
    HKEY release();
    void reset(HKEY key = {});

private:
    HKEY key_{};
};

}  // namespace qbwin
