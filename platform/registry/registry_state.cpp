/*
 * Turns a key handle into a hive, a path and a set of rights, and the path into a node of that
 * hive's current model. A reading call runs Resolve, then ReadKey, with the registry's mutex held
 * throughout, since handles and stores are shared by the whole process. A Target carries a path
 * instead of a node pointer because a reread of the file can replace the nodes.
 */
#include "registry_state.h"

#include <cstring>

#include "qbwin/profile.h"

namespace qbwin::registry {

namespace {

constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericExecute = 0x20000000u;
constexpr REGSAM kGenericAll = 0x10000000u;

constexpr REGSAM kCreateLink = 0x0020;
constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | kCreateLink | kDelete | kWriteDac | kWriteOwner;

}  // namespace

Registry& Registry::Instance()
{
    static Registry registry;
    return registry;
}

// The order must follow the Hive enumerators, which Store uses as indexes, and these in turn
// follow the predefined handle values that Resolve subtracts: an offset of 1 selects HKCU.reg.
Registry::Registry() : stores_{HiveStore("HKCR.reg"), HiveStore("HKCU.reg"), HiveStore("HKLM.reg")} {}

LONG Resolve(Registry& registry, HKEY key, REGSAM needed, Target& out)
{
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        out.hive = static_cast<Hive>(key.value - HKEY_CLASSES_ROOT.value);
        out.path.clear();
        out.access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    const OpenKey* open = registry.handles.Find(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    // Rights are checked before deletion, so a handle lacking a needed right gets
    // ERROR_ACCESS_DENIED even when its key is gone.
    if ((open->access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    if (open->deleted)
        return ERROR_KEY_DELETED;
    out.hive = open->hive;
    out.path = open->path;
    out.access = open->access;
    return ERROR_SUCCESS;
}

REGSAM MapAccess(REGSAM access)
{
    if (access & (kGenericRead | kGenericExecute))
        access |= KEY_READ;
    if (access & kGenericWrite)
        access |= KEY_WRITE;
    if (access & kGenericAll)
        access |= KEY_ALL_ACCESS;
    return access;
}

bool WantsWrite(REGSAM access)
{
    // Mapping comes first because kWriteRights holds no generic bits; unmapped, a bare
    // kGenericWrite would pass as reading.
    return (MapAccess(access) & kWriteRights) != 0;
}

bool HiveWritable(Hive hive)
{
    return hive != Hive::LocalMachine || !profile::SettingFlag("hklm_readonly");
}

LONG SplitSubKey(std::string_view subKey, std::vector<std::string>& names)
{
    names.clear();
    if (subKey.starts_with('\\'))
        return ERROR_BAD_PATHNAME;
    while (!subKey.empty()) {
        const auto slash = subKey.find('\\');
        if (slash != 0)
            names.emplace_back(subKey.substr(0, slash));
        subKey.remove_prefix(slash == std::string_view::npos ? subKey.size() : slash + 1);
    }
    return ERROR_SUCCESS;
}

LONG ReadKey(Registry& registry, const Target& target, const KeyNode*& key)
{
    const HiveModel* model = nullptr;
    key = nullptr;
    if (const LONG rc = registry.Store(target.hive).Read(model); rc != ERROR_SUCCESS)
        return rc;
    // key points into the store's model and is valid only until the next call on that store.
    key = FindKey(model->root, target.path);
    return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG CopyName(std::string_view text, char* name, DWORD* chars)
{
    if (!name || !chars)
        return ERROR_INVALID_PARAMETER;
    // Equality fails too, to leave room for the terminator: a name of 5 needs *chars of at least 6
    // and sets it to 5.
    if (text.size() >= *chars)
        return ERROR_MORE_DATA;
    std::memcpy(name, text.data(), text.size());
    name[text.size()] = '\0';
    *chars = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

LONG CopyData(const RegValue& value, DWORD* type, std::uint8_t* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    const auto stored = static_cast<DWORD>(value.data.size());
    if (type)
        *type = value.type;
    if (!size)
        return ERROR_SUCCESS;
    // The capacity is saved before *size is overwritten. With room for 4 bytes and 10 stored, the
    // caller gets ERROR_MORE_DATA, *size 10 and the type, with data untouched.
    const DWORD capacity = *size;
    *size = stored;
    if (!data)
        return ERROR_SUCCESS;
    if (capacity < stored)
        return ERROR_MORE_DATA;
    std::memcpy(data, value.data.data(), stored);
    return ERROR_SUCCESS;
}

}  // namespace qbwin::registry
