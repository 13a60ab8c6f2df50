// The key calls: create, open, close, delete, enumerate subkeys, key information.
#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "registry_state.h"

namespace qbwin {

using namespace registry;

namespace {

// Deleting a key changes its parent, so the parent handle must allow writing to it.
constexpr REGSAM kDeleteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// Follows names down from node as far as they exist, appending each stored spelling to
// path; returns how many were found.
template <typename Node>
std::size_t Descend(Node*& node, const std::vector<std::string>& names, std::vector<std::string>& path)
{
    // node, path and found advance together, so when a name is missing node is the deepest key
    // that exists and path ends with its stored spelling. With names A, B, C and only A stored,
    // the result is 1 and node is A.
    std::size_t found = 0;
    for (const std::string& name : names) {
        const auto it = node->subkeys.find(name);
        if (it == node->subkeys.end())
            break;
        path.push_back(it->first);
        node = it->second.get();
        ++found;
    }
    return found;
}

// Creates what is missing of names below the target; the last key created gets the class.
LONG CreateMissing(Registry& registry, const Target& target, const std::vector<std::string>& names,
                   std::string_view keyClass, std::vector<std::string>& path, bool& created)
{
    // Update may read the file again, and another process may have changed it since the caller
    // looked, so the target and the names are searched afresh here instead of reusing the caller's
    // node.
    return registry.Store(target.hive).Update([&](HiveModel& model, bool& changed) {
        KeyNode* node = FindKey(model.root, target.path);
        if (!node)
            return ERROR_KEY_DELETED;
        // The caller's own descent has already appended names to path; without this restart they
        // would appear twice.
        path = target.path;
        const std::size_t found = Descend(node, names, path);
        for (std::size_t i = found; i < names.size(); ++i) {
            node = &node->AddSubkey(names[i]);
            path.push_back(names[i]);
        }
        // If another process has created the whole path in the meantime, found equals
        // names.size(): nothing is saved, the existing class stays, and the caller reports an
        // opened key.
        created = changed = found < names.size();
        if (created)
            node->keyClass = keyClass;
        return ERROR_SUCCESS;
    });
}

// Both callers have zeroed *result beforehand, so a failure here leaves them a zero handle.
LONG AddHandle(Registry& registry, OpenKey key, HKEY* result)
{
    const HKEY handle = registry.handles.Add(std::move(key));
    if (handle.value == 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    *result = handle;
    return ERROR_SUCCESS;
}

// The parent handle, the names below it and the full path of the key they name, checked for
// a call that deletes.
LONG ResolveForDelete(Registry& registry, HKEY parent, std::string_view subKey, Target& target,
                      std::vector<std::string>& names, std::vector<std::string>& full)
{
    LONG rc = Resolve(registry, parent, kDeleteRights, target);
    if (rc == ERROR_SUCCESS)
        rc = SplitSubKey(subKey, names);
    if (rc == ERROR_SUCCESS && !HiveWritable(target.hive))
        rc = ERROR_ACCESS_DENIED;
    // With an empty subKey, full is the path of the handle's own key. It is filled in even on
    // failure, so callers look at rc first.
    full = target.path;
    full.insert(full.end(), names.begin(), names.end());
    return rc;
}

}  // namespace

LONG RegCreateKeyEx(HKEY parent, std::string_view subKey, std::string_view keyClass, DWORD /*options*/,
                    REGSAM access, HKEY* result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = HKEY{};
    Registry& registry = Registry::Instance();
    std::lock_guard guard(registry.mutex);
    Target target;
    std::vector<std::string> names;
    // No right is demanded of the parent yet: opening a key that exists needs none, and
    // KEY_CREATE_SUB_KEY is checked below only once a name turns out to be missing.
    LONG rc = Resolve(registry, parent, 0, target);
    if (rc == ERROR_SUCCESS)
        rc = SplitSubKey(subKey, names);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The limit applies to the depth from the hive's root, not to subKey alone: a target 3 deep
    // with 2 names counts as 5.
    if (target.path.size() + names.size() > kMaxDepth)
        return ERROR_INVALID_PARAMETER;
    const bool writable = HiveWritable(target.hive);
    if (WantsWrite(access) && !writable)
        return ERROR_ACCESS_DENIED;

    const KeyNode* node = nullptr;
    if (rc = ReadKey(registry, target, node); rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::string> path = target.path;
    bool created = false;
    // A full match skips the creation, so an existing key opens even in a read-only hive, as long
    // as access asks for no write right.
    if (Descend(node, names, path) < names.size()) {
        if (!writable || !(target.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        if (rc = CreateMissing(registry, target, names, keyClass, path, created); rc != ERROR_SUCCESS)
            return rc;
    }
    // The rights are stored already mapped, because Resolve later compares them bit by bit with
    // specific rights such as KEY_SET_VALUE.
    rc = AddHandle(registry, {target.hive, std::move(path), MapAccess(access)}, result);
    if (rc == ERROR_SUCCESS && disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return rc;
}

LONG RegOpenKeyEx(HKEY parent, std::string_view subKey, REGSAM access, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = HKEY{};
    Registry& registry = Registry::Instance();
    std::lock_guard guard(registry.mutex);
    Target target;
    std::vector<std::string> names;
    const KeyNode* node = nullptr;
    LONG rc = Resolve(registry, parent, 0, target);
    if (rc == ERROR_SUCCESS)
        rc = SplitSubKey(subKey, names);
    if (rc == ERROR_SUCCESS)
        rc = ReadKey(registry, target, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::string> path = target.path;
    // Existence is decided before writability, so a missing key in a read-only hive gives
    // ERROR_FILE_NOT_FOUND whatever access was asked for.
    if (Descend(node, names, path) < names.size())
        return ERROR_FILE_NOT_FOUND;
    if (WantsWrite(access) && !HiveWritable(target.hive))
        return ERROR_ACCESS_DENIED;
    return AddHandle(registry, {target.hive, std::move(path), MapAccess(access)}, result);
}

LONG RegCloseKey(HKEY key)
{
    // The predefined keys are constants that Resolve recognises without the handle table, so there
    // is no entry to remove.
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    Registry& registry = Registry::Instance();
    std::lock_guard guard(registry.mutex);
    return registry.handles.Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegDeleteKey(HKEY parent, std::string_view subKey)
{
    Registry& registry = Registry::Instance();
    std::lock_guard guard(registry.mutex);
    Target target;
    std::vector<std::string> names, full;
    if (const LONG rc = ResolveForDelete(registry, parent, subKey, target, names, full); rc != ERROR_SUCCESS)
        return rc;
    if (full.empty())
        return ERROR_ACCESS_DENIED;  // a hive's root stays

    const LONG rc = registry.Store(target.hive).Update([&](HiveModel& model, bool& changed) {
        // Looking up the parent separately tells a handle whose key has gone (ERROR_KEY_DELETED)
        // from a subkey that does not exist (ERROR_FILE_NOT_FOUND).
        if (!FindKey(model.root, target.path))
            return ERROR_KEY_DELETED;
        // The search starts at the root, not at the parent handle's key, because an empty subKey
        // deletes that key itself: for a handle on A\B, full is A, B, holder is A and B is erased
        // from it. full is not empty here, so end() - 1 is valid.
        KeyNode* holder = FindKey(model.root, {full.begin(), full.end() - 1});
        const KeyNode* key = holder ? holder->Subkey(full.back()) : nullptr;
        if (!key)
            return ERROR_FILE_NOT_FOUND;
        if (!key->subkeys.empty())
            return ERROR_ACCESS_DENIED;
        holder->subkeys.erase(full.back());
        changed = true;
        return ERROR_SUCCESS;
    });
    // Handles are marked only once the save has succeeded; after a failed one the key is still in
    // the file and its handles must go on working.
    if (rc == ERROR_SUCCESS)
        registry.handles.MarkDeleted(target.hive, full, true);
    return rc;
}

LONG RegDeleteTree(HKEY parent, std::string_view subKey)
{
    Registry& registry = Registry::Instance();
    std::lock_guard guard(registry.mutex);
    Target target;
    std::vector<std::string> names, top;
    if (const LONG rc = ResolveForDelete(registry, parent, subKey, target, names, top); rc != ERROR_SUCCESS)
        return rc;
    const LONG rc = registry.Store(target.hive).Update([&](HiveModel& model, bool& changed) {
        KeyNode* node = FindKey(model.root, target.path);
        if (!node)
            return ERROR_KEY_DELETED;
        // Without names the handle's key stays, with its class, and only its contents go. A key
        // that is already empty leaves changed false, so no file is written.
        if (names.empty()) {
            changed = !node->values.empty() || !node->subkeys.empty();
            node->values.clear();
            node->subkeys.clear();
            return ERROR_SUCCESS;
        }
        // The search is relative to the handle's key, so names without its last entry leads to the
        // key that holds the one to remove. Erasing that entry takes everything below it along,
        // where RegDeleteKey would refuse.
        KeyNode* holder = FindKey(*node, {names.begin(), names.end() - 1});
        if (!holder || holder->subkeys.erase(names.back()) == 0)
            return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
    // The last argument is false when names is empty, because the top key itself then still exists
    // and only the keys below it are gone.
    if (rc == ERROR_SUCCESS)
        registry.handles.MarkDeleted(target.hive, top, !names.empty());
    return rc;
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameChars)
{
    return ReadHandleKey(key, KEY_ENUMERATE_SUB_KEYS, [&](const KeyNode& node) {
        if (!name || !nameChars)
            return ERROR_INVALID_PARAMETER;
        // This must come before std::next, which may not step past the end. Each call counts in
        // the hive's current order, so after the key at index 0 is deleted the former index 1
        // becomes 0.
        if (index >= node.subkeys.size())
            return ERROR_NO_MORE_ITEMS;
        return CopyName(std::next(node.subkeys.begin(), index)->first, name, nameChars);
    });
}

LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyChars, DWORD* values, DWORD* maxValueNameChars,
                     DWORD* maxValueBytes)
{
    // The lengths leave out the terminator, which CopyName needs room for: a longest subkey name
    // of 5 means a buffer of 6 for RegEnumKeyEx.
    return ReadHandleKey(key, KEY_QUERY_VALUE, [&](const KeyNode& node) {
        std::size_t longestKey = 0, longestName = 0, largest = 0;
        for (const auto& entry : node.subkeys)
            longestKey = std::max(longestKey, entry.first.size());
        for (const RegValue& value : node.values) {
            longestName = std::max(longestName, value.name.size());
            largest = std::max(largest, value.data.size());
        }
        const auto put = [](DWORD* out, std::size_t n) {
            if (out)
                *out = static_cast<DWORD>(n);
        };
        put(subKeys, node.subkeys.size());
        put(maxSubKeyChars, longestKey);
        put(values, node.values.size());
        put(maxValueNameChars, longestName);
        put(maxValueBytes, largest);
        return ERROR_SUCCESS;
    });
}

LONG RegQueryClass(HKEY key, std::string* keyClass)
{
    return ReadHandleKey(key, KEY_QUERY_VALUE, [&](const KeyNode& node) {
        if (!keyClass)
            return ERROR_INVALID_PARAMETER;
        *keyClass = node.keyClass;
        return ERROR_SUCCESS;
    });
}

RegKey& RegKey::operator=(RegKey&& other) noexcept
{
    // release empties other before reset closes the handle held here, so the handle taken over has
    // one owner throughout.
    if (this != &other)
        reset(other.release());
    return *this;
}

LONG RegKey::Create(HKEY parent, std::string_view subKey, std::string_view keyClass, REGSAM access,
                    DWORD* disposition)
{
    HKEY key{};
    // The new handle goes to a local first, so parent may be the very handle this object holds; it
    // is closed only afterwards. On failure key is zero, and the object ends up empty.
    const LONG rc = RegCreateKeyEx(parent, subKey, keyClass, REG_OPTION_NON_VOLATILE, access, &key, disposition);
    reset(key);
    return rc;
}

LONG RegKey::Open(HKEY parent, std::string_view subKey, REGSAM access)
{
    HKEY key{};
    const LONG rc = RegOpenKeyEx(parent, subKey, access, &key);
    reset(key);
    return rc;
}

HKEY RegKey::release()
{
    return std::exchange(key_, HKEY{});
}

void RegKey::reset(HKEY key)
{
    // Passing the handle already held must not close it, or key_ would keep a dead handle.
    if (key_ != key && key_.value != 0)
        RegCloseKey(key_);
    key_ = key;
}

}  // namespace qbwin
