// Finding resources by module, type and name, and the string tables.
#include <algorithm>
#include <cstring>
#include <map>

#include "../gdi/object_table.h"
#include "module_table.h"
#include "qbwin/text.h"

namespace qbwin {

using namespace detail;

namespace {

// The handles LoadResource gave, one per resource.
struct Loaded {
    ObjectTable<const ResourceEntry*> handles{HandleKind::Resource};
    std::map<const ResourceEntry*, std::uint32_t> byEntry;
};

Loaded& LoadedResources()
{
    // Never destroyed: the program's own resources are registered before this table is
    // made, so they are taken away at exit after it would be gone.
    static Loaded& loaded = *new Loaded;
    return loaded;
}

const ResourceEntry* EntryOf(HMODULE module, HRSRC resource)
{
    const auto* entry = reinterpret_cast<const ResourceEntry*>(resource.value);
    const HMODULE resolved = ResolveModule(module);
    if (!resolved)
        return nullptr;
    if (!entry || !Owns(resolved, entry)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return entry;
}

const StringEntry* FindString(HINSTANCE module, UINT id)
{
    const HMODULE resolved = ResolveModule(module);
    if (!resolved)
        return nullptr;
    for (const ResourceTables& tables : TablesOf(resolved)) {
        const StringEntry* end = tables.strings + tables.stringCount;
        const StringEntry* found = std::find_if(tables.strings, end, [id](const StringEntry& s) { return s.id == id; });
        if (found != end && found->length > 0)
            return found;
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

}  // namespace

ResourceName::ResourceName(std::string_view name)
{
    if (name.size() > 1 && name[0] == '#' &&
        std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        id_ = static_cast<WORD>(std::stoul(std::string(name.substr(1))));
    else
        name_ = name;
}

bool ResourceName::Matches(WORD id, const char* name) const
{
    if (name)
        return !name_.empty() && text::EqualsNoCase(name_, name);
    return name_.empty() && id == id_;
}

void detail::ForgetLoadedResources(const ResourceEntry* entries, std::size_t count)
{
    Loaded& loaded = LoadedResources();
    for (std::size_t i = 0; i < count; ++i) {
        if (const auto it = loaded.byEntry.find(entries + i); it != loaded.byEntry.end()) {
            loaded.handles.Take(it->second);
            loaded.byEntry.erase(it);
        }
    }
}

HRSRC FindResource(HMODULE module, ResourceName name, ResourceName type)
{
    const HMODULE resolved = ResolveModule(module);
    if (!resolved)
        return {};
    const std::vector<ResourceTables> tables = TablesOf(resolved);
    if (tables.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return {};
    }
    bool typeFound = false;
    for (const ResourceTables& table : tables) {
        for (const ResourceEntry* e = table.entries; e != table.entries + table.entryCount; ++e) {
            if (!type.Matches(e->typeId, e->typeName))
                continue;
            typeFound = true;
            if (name.Matches(e->nameId, e->nameName))
                return HRSRC{reinterpret_cast<std::uintptr_t>(e)};
        }
    }
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return {};
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    const ResourceEntry* entry = EntryOf(module, resource);
    if (!entry)
        return {};
    Loaded& loaded = LoadedResources();
    std::uint32_t& handle = loaded.byEntry[entry];
    if (!handle)
        handle = loaded.handles.Add(entry);
    if (!handle) {
        loaded.byEntry.erase(entry);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return HGLOBAL{handle};
}

const void* LockResource(HGLOBAL resource)
{
    const ResourceEntry* const* entry = LoadedResources().handles.Find(resource.value);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return (*entry)->data;
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    const ResourceEntry* entry = EntryOf(module, resource);
    return entry ? static_cast<DWORD>(entry->size) : 0;
}

BOOL FreeResource(HGLOBAL) { return 0; }

int LoadString(HINSTANCE module, UINT id, char* buffer, int size)
{
    const StringEntry* found = FindString(module, id);
    if (!found)
        return 0;
    if (!buffer || size < 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::size_t copied = std::min(found->length, static_cast<std::size_t>(size - 1));
    // Never half a UTF-8 sequence: back off to the start of the one that does not fit.
    if (copied < found->length) {
        while (copied > 0 && (static_cast<unsigned char>(found->text[copied]) & 0xC0) == 0x80)
            --copied;
    }
    std::memcpy(buffer, found->text, copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}

bool LoadString(HINSTANCE module, UINT id, std::string& out)
{
    const StringEntry* found = FindString(module, id);
    if (!found)
        return false;
    out.assign(found->text, found->length);
    return true;
}

}  // namespace qbwin
