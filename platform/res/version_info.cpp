// Version blocks read back by a library's path.
#include <cstring>
#include <string>

#include "qbwin/resources.h"
#include "qbwin/text.h"
#include "qbwin/version.h"

namespace qbwin {

namespace {

// The module at path for the duration of a call: the loaded one, else loaded for it.
class ModuleAtPath {
public:
    explicit ModuleAtPath(const char* path)
    {
        if (!path || !*path)
            return;
        module_ = GetModuleHandle(path);
        if (!module_) {
            module_ = LoadLibrary(path);
            loaded_ = static_cast<bool>(module_);
        }
    }
    ~ModuleAtPath()
    {
        if (loaded_)
            FreeLibrary(module_);
    }
    ModuleAtPath(const ModuleAtPath&) = delete;
    ModuleAtPath& operator=(const ModuleAtPath&) = delete;

    HMODULE get() const { return module_; }

private:
    HMODULE module_{};
    bool loaded_ = false;
};

// The block's bytes inside the module, or null with the error set.
const char* FindBlock(HMODULE module, DWORD& size)
{
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const HRSRC found = FindResource(module, 1, RT_VERSION);
    if (!found)
        return nullptr;
    size = SizeofResource(module, found);
    const void* bytes = LockResource(LoadResource(module, found));
    if (!bytes || size < sizeof(DWORD) + sizeof(VS_FIXEDFILEINFO)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return static_cast<const char*>(bytes);
}

bool SameText(std::string_view a, std::string_view b)
{
    return text::EqualsNoCase(a, b);
}

}  // namespace

DWORD GetFileVersionInfoSize(const char* path, DWORD* handle)
{
    if (handle)
        *handle = 0;
    const ModuleAtPath module(path);
    DWORD size = 0;
    return FindBlock(module.get(), size) ? size : 0;
}

BOOL GetFileVersionInfo(const char* path, DWORD, DWORD size, void* data)
{
    const ModuleAtPath module(path);
    DWORD length = 0;
    const char* block = FindBlock(module.get(), length);
    if (!block)
        return 0;
    if (!data || size < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, block, length);
    return 1;
}

BOOL VerQueryValue(const void* block, const char* subBlock, void** out, UINT* length)
{
    if (!block || !subBlock || !out || !length)
        return 0;
    const char* bytes = static_cast<const char*>(block);
    DWORD total = 0;
    std::memcpy(&total, bytes, sizeof total);
    const std::string_view query(subBlock);
    if (query == "\\") {
        *out = const_cast<char*>(bytes + sizeof(DWORD));
        *length = sizeof(VS_FIXEDFILEINFO);
        return 1;
    }
    constexpr std::string_view kStrings = "\\StringFileInfo\\";
    if (query.size() <= kStrings.size() || !SameText(query.substr(0, kStrings.size()), kStrings))
        return 0;
    const std::string_view path = query.substr(kStrings.size());
    const auto slash = path.find('\\');
    if (slash == std::string_view::npos)
        return 0;
    // The texts: NUL-terminated, within the block's own length.
    std::string_view rest(bytes + sizeof(DWORD) + sizeof(VS_FIXEDFILEINFO),
                          total - sizeof(DWORD) - sizeof(VS_FIXEDFILEINFO));
    const auto next = [&rest](std::string_view& item) {
        const auto end = rest.find('\0');
        if (end == std::string_view::npos)
            return false;
        item = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        return true;
    };
    std::string_view language;
    if (!next(language) || !SameText(language, path.substr(0, slash)))
        return 0;
    const std::string_view wanted = path.substr(slash + 1);
    std::string_view name, value;
    while (next(name) && next(value)) {
        if (SameText(name, wanted)) {
            *out = const_cast<char*>(value.data());
            *length = static_cast<UINT>(value.size() + 1);
            return 1;
        }
    }
    return 0;
}

}  // namespace qbwin
