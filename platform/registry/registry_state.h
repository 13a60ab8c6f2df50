// What the registry calls share: the process-wide handle table and hive stores behind
// one mutex, and the checks every call makes on the handle it is given.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "handle_table.h"
#include "hive_store.h"

namespace qbwin::registry {

class Registry {
public:
    static Registry& Instance();

    std::mutex mutex;
    HandleTable handles;
    HiveStore& Store(Hive hive) { return stores_[static_cast<std::size_t>(hive)]; }

private:
    Registry();
    std::array<HiveStore, 3> stores_;
};

// A key handle checked for one call.
struct Target {
    Hive hive = Hive::CurrentUser;
    std::vector<std::string> path;
    REGSAM access = 0;
};

// The handle's key, provided the handle is live, allows every right in needed and its key
// was not deleted through this process.
LONG Resolve(Registry& registry, HKEY key, REGSAM needed, Target& out);

// Generic rights mapped to the key rights they stand for.
REGSAM MapAccess(REGSAM access);

// Whether access asks for anything beyond reading.
bool WantsWrite(REGSAM access);

// False for HKEY_LOCAL_MACHINE while the "hklm_readonly" switch is on.
bool HiveWritable(Hive hive);

// The names of a relative key path. A leading '\' is refused as the platform refuses it;
// trailing and doubled separators are skipped.
LONG SplitSubKey(std::string_view subKey, std::vector<std::string>& names);

// The hive's up-to-date key at path (null when it is gone, with ERROR_KEY_DELETED).
LONG ReadKey(Registry& registry, const Target& target, const KeyNode*& key);

// Runs read(const KeyNode&) on the handle's up-to-date key, under the registry's lock, once
// Resolve and ReadKey have passed; their error otherwise.
template <typename Read>
LONG ReadHandleKey(HKEY key, REGSAM needed, Read read)
{
    Registry& registry = Registry::Instance();
    std::lock_guard guard(registry.mutex);
    Target target;
    const KeyNode* node = nullptr;
    LONG rc = Resolve(registry, key, needed, target);
    if (rc == ERROR_SUCCESS)
        rc = ReadKey(registry, target, node);
    return rc == ERROR_SUCCESS ? read(*node) : rc;
}

// Copies text into a caller's name buffer of *chars characters (terminator included);
// *chars becomes the length. ERROR_MORE_DATA, nothing written, when it does not fit.
LONG CopyName(std::string_view text, char* name, DWORD* chars);

// RegQueryValueEx's buffer rules for one value's type and data.
LONG CopyData(const RegValue& value, DWORD* type, std::uint8_t* data, DWORD* size);

}  // namespace qbwin::registry
