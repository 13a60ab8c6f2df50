// The value calls: query, set, delete, enumerate.
#include <mutex>

#include "registry_state.h"

namespace qbwin {

using namespace registry;

namespace {

// Runs change on the handle's key, under the registry's lock, for a call that writes values.
template <typename Change>
LONG ChangeValues(HKEY key, Change change)
{
    Registry& registry = Registry::Instance();
    std::lock_guard guard(registry.mutex);
    Target target;
    if (const LONG rc = Resolve(registry, key, KEY_SET_VALUE, target); rc != ERROR_SUCCESS)
        return rc;
    if (!HiveWritable(target.hive))
        return ERROR_ACCESS_DENIED;
    return registry.Store(target.hive).Update([&](HiveModel& model, bool& changed) {
        KeyNode* node = FindKey(model.root, target.path);
        return node ? change(*node, changed) : ERROR_KEY_DELETED;
    });
}

}  // namespace

LONG RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, std::uint8_t* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    return ReadHandleKey(key, KEY_QUERY_VALUE, [&](const KeyNode& node) {
        const RegValue* value = node.Value(name);
        return value ? CopyData(*value, type, data, size) : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegSetValueEx(HKEY key, std::string_view name, DWORD type, const std::uint8_t* data, DWORD size)
{
    if (!data && size != 0)
        return ERROR_INVALID_PARAMETER;
    std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    return ChangeValues(key, [&](KeyNode& node, bool& changed) {
        const RegValue* old = node.Value(name);
        // Settings are often written back unchanged; that needs no save.
        changed = !old || old->type != type || old->data != bytes;
        if (changed)
            node.SetValue(name, type, std::move(bytes));
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY key, std::string_view name)
{
    return ChangeValues(key, [&](KeyNode& node, bool& changed) {
        changed = node.RemoveValue(name);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* type, std::uint8_t* data,
                  DWORD* dataSize)
{
    if (!name || !nameChars || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    return ReadHandleKey(key, KEY_QUERY_VALUE, [&](const KeyNode& node) {
        if (index >= node.values.size())
            return ERROR_NO_MORE_ITEMS;
        const RegValue& value = node.values[index];
        // As the platform does: when the name or the data does not fit, neither is written,
        // the name's size stays and the type and the data size needed are given.
        const bool dataFits = !data || *dataSize >= value.data.size();
        if (value.name.size() >= *nameChars || !dataFits) {
            if (type)
                *type = value.type;
            if (dataSize)
                *dataSize = static_cast<DWORD>(value.data.size());
            return ERROR_MORE_DATA;
        }
        CopyName(value.name, name, nameChars);
        return CopyData(value, type, data, dataSize);
    });
}

}  // namespace qbwin
