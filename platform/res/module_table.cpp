// Modules: the program and the loaded libraries by base address, the libraries this
// process loaded, and the resource tables each module registered.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "module_table.h"

namespace qbwin {

namespace detail {

namespace {

struct ModuleState {
    std::multimap<std::uintptr_t, ResourceTables> tables;
    std::multimap<std::uintptr_t, void*> loaded;  // one dlopen handle per LoadLibrary
};

ModuleState& State()
{
    static ModuleState state;
    return state;
}

// The base of the module holding the address, 0 when none does.
std::uintptr_t BaseOf(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fbase)
        return 0;
    return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

std::uintptr_t ProgramBase()
{
    std::uintptr_t base = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            std::uintptr_t lowest = UINTPTR_MAX;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    lowest = std::min<std::uintptr_t>(lowest, info->dlpi_phdr[i].p_vaddr);
            }
            *static_cast<std::uintptr_t*>(out) = info->dlpi_addr + (lowest == UINTPTR_MAX ? 0 : lowest);
            return 1;  // the program comes first
        },
        &base);
    return base;
}

std::string PathOf(HMODULE module)
{
    if (module.value == ProgramBase()) {
        char path[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
        return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
    }
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(module.value), &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// A handle of our own on a loaded module, for dlsym; null for the program's.
void* OpenLoaded(HMODULE module)
{
    if (module.value == ProgramBase())
        return dlopen(nullptr, RTLD_NOW);
    return dlopen(PathOf(module).c_str(), RTLD_NOW | RTLD_NOLOAD);
}

HMODULE ModuleNamed(std::string_view name)
{
    struct Search {
        std::string_view name;
        std::uintptr_t found = 0;
    } search{name};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            auto& s = *static_cast<Search*>(out);
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            const std::string_view file = path.substr(path.find_last_of('/') + 1);
            if (path.empty() || (path != s.name && file != s.name))
                return 0;
            s.found = BaseOf(reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[0].p_vaddr));
            return 1;
        },
        &search);
    return HMODULE{search.found};
}

}  // namespace

HMODULE ResolveModule(HMODULE module)
{
    if (!module)
        return HMODULE{ProgramBase()};
    if (BaseOf(reinterpret_cast<const void*>(module.value)) != module.value) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return {};
    }
    return module;
}

std::vector<ResourceTables> TablesOf(HMODULE module)
{
    std::vector<ResourceTables> out;
    const auto [first, last] = State().tables.equal_range(module.value);
    for (auto it = first; it != last; ++it)
        out.push_back(it->second);
    return out;
}

bool Owns(HMODULE module, const ResourceEntry* entry)
{
    for (const ResourceTables& tables : TablesOf(module)) {
        if (entry >= tables.entries && entry < tables.entries + tables.entryCount)
            return true;
    }
    return false;
}

}  // namespace detail

using namespace detail;

ModuleResources::ModuleResources(const ResourceEntry* entries, std::size_t entryCount, const StringEntry* strings,
                                 std::size_t stringCount)
{
    State().tables.emplace(BaseOf(this), ResourceTables{entries, entryCount, strings, stringCount});
}

ModuleResources::~ModuleResources()
{
    auto [first, last] = State().tables.equal_range(BaseOf(this));
    for (auto it = first; it != last; ++it) {
        ForgetLoadedResources(it->second.entries, it->second.entryCount);
    }
    State().tables.erase(first, last);
}

HMODULE LoadLibrary(const char* path)
{
    void* handle = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    link_map* map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        if (handle)
            dlclose(handle);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return {};
    }
    const HMODULE module{BaseOf(map->l_ld)};
    State().loaded.emplace(module.value, handle);
    return module;
}

BOOL FreeLibrary(HMODULE module)
{
    const auto it = State().loaded.find(module.value);
    if (it == State().loaded.end()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    void* handle = it->second;
    State().loaded.erase(it);
    dlclose(handle);
    return 1;
}

HMODULE GetModuleHandle(const char* name)
{
    if (!name)
        return HMODULE{ProgramBase()};
    if (const HMODULE found = ModuleNamed(name))
        return found;
    // The program is loaded too, though the loader lists it without a name.
    char program[4096];
    const DWORD length = GetModuleFileName(HMODULE{ProgramBase()}, program, sizeof program);
    const std::string_view path(program, length < sizeof program ? length : 0);
    const std::string_view wanted(name);
    if (!path.empty() && (wanted == path || wanted == path.substr(path.find_last_of('/') + 1)))
        return HMODULE{ProgramBase()};
    SetLastError(ERROR_MOD_NOT_FOUND);
    return HMODULE{};
}

BOOL GetModuleHandleEx(DWORD flags, const void* nameOrAddress, HMODULE* out)
{
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *out = HMODULE{};
    HMODULE module;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
        module = HMODULE{BaseOf(nameOrAddress)};
    else
        module = nameOrAddress ? ModuleNamed(static_cast<const char*>(nameOrAddress)) : HMODULE{ProgramBase()};
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // A counted handle keeps the library loaded until its FreeLibrary.
    if (!(flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN)) &&
        module.value != ProgramBase()) {
        void* handle = OpenLoaded(module);
        if (!handle) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        State().loaded.emplace(module.value, handle);
    }
    *out = module;
    return 1;
}

DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size)
{
    const HMODULE resolved = ResolveModule(module);
    const std::string path = resolved ? PathOf(resolved) : std::string();
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
    if (copied < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return static_cast<DWORD>(copied);
}

void* GetProcAddress(HMODULE module, const char* name)
{
    const HMODULE resolved = ResolveModule(module);
    void* handle = resolved ? OpenLoaded(resolved) : nullptr;
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* symbol = name ? dlsym(handle, name) : nullptr;
    dlclose(handle);
    if (!symbol)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return symbol;
}

}  // namespace qbwin
