// Runs registry scripts through the registry calls, registering or unregistering.
#include "qbwin/registrar.h"

#include <algorithm>
#include <cstdint>

#include "module_path.h"
#include "qbwin/registry.h"
#include "script.h"

namespace qbwin {

using namespace registrar;

namespace {

constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;

HRESULT FromWin32(LONG rc) { return HRESULT_FROM_WIN32(rc); }

LONG SetValue(HKEY key, std::string_view name, const ScriptValue& value)
{
    return RegSetValueEx(key, name, value.type, reinterpret_cast<const std::uint8_t*>(value.data.data()),
                         static_cast<DWORD>(value.data.size()));
}

// Deletes the key with everything below it; an absent key is nothing to delete.
LONG DeleteIfPresent(HKEY parent, std::string_view name)
{
    const LONG rc = RegDeleteTree(parent, name);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// Opens the key for writing, or for reading only (its values then fail to be written with
// the registry's error), or else creates it.
LONG OpenOrCreate(HKEY parent, std::string_view name, RegKey& key)
{
    if (key.Open(parent, name, kReadWrite) == ERROR_SUCCESS || key.Open(parent, name, KEY_READ) == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    return key.Create(parent, name, "", kReadWrite);
}

HRESULT RegisterEntries(HKEY parent, const std::vector<ScriptEntry>& entries);

HRESULT RegisterKey(HKEY parent, const ScriptEntry& entry)
{
    if (entry.forceRemove || entry.deleteOnly) {
        if (const LONG rc = DeleteIfPresent(parent, entry.name); rc != ERROR_SUCCESS)
            return FromWin32(rc);
        if (entry.deleteOnly)
            return S_OK;
    }
    RegKey key;
    if (const LONG rc = OpenOrCreate(parent, entry.name, key); rc != ERROR_SUCCESS)
        return FromWin32(rc);
    if (entry.value) {
        if (const LONG rc = SetValue(key.get(), "", *entry.value); rc != ERROR_SUCCESS)
            return FromWin32(rc);
    }
    return RegisterEntries(key.get(), entry.children);
}

HRESULT RegisterEntries(HKEY parent, const std::vector<ScriptEntry>& entries)
{
    for (const ScriptEntry& entry : entries) {
        const HRESULT hr = entry.isValue ? FromWin32(SetValue(parent, entry.name, *entry.value))
                                         : RegisterKey(parent, entry);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Runs a change that needs the parent open for writing, which reading it did not ask for.
template <typename Change>
HRESULT ChangeParent(HKEY parent, Change change)
{
    RegKey writable;
    if (const LONG rc = writable.Open(parent, "", KEY_WRITE); rc != ERROR_SUCCESS)
        return FromWin32(rc);
    const LONG rc = change(writable.get());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(rc);
}

bool HasSubkeys(HKEY key)
{
    DWORD subkeys = 0;
    return RegQueryInfoKey(key, &subkeys, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS && subkeys > 0;
}

HRESULT UnregisterEntries(HKEY parent, const std::vector<ScriptEntry>& entries);

HRESULT UnregisterKey(HKEY parent, const ScriptEntry& entry)
{
    RegKey key;
    if (key.Open(parent, entry.name, KEY_READ) != ERROR_SUCCESS)
        return S_OK;  // not there: nothing below it is either
    if (const HRESULT hr = UnregisterEntries(key.get(), entry.children); FAILED(hr))
        return hr;
    if (entry.noRemove || HasSubkeys(key.get()))
        return S_OK;
    key.reset();
    return ChangeParent(parent, [&](HKEY writable) { return RegDeleteKey(writable, entry.name); });
}

HRESULT UnregisterEntries(HKEY parent, const std::vector<ScriptEntry>& entries)
{
    for (const ScriptEntry& entry : entries) {
        HRESULT hr = S_OK;
        if (!entry.isValue)
            hr = UnregisterKey(parent, entry);
        else if (!entry.noRemove)
            hr = ChangeParent(parent, [&](HKEY writable) { return RegDeleteValue(writable, entry.name); });
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace

void Registrar::AddReplacement(std::string_view name, std::string_view value)
{
    replacements_.emplace_back(name, value);
}

void Registrar::ClearReplacements() { replacements_.clear(); }

HRESULT Registrar::StringRegister(std::string_view script) { return Run(script, true); }

HRESULT Registrar::StringUnregister(std::string_view script) { return Run(script, false); }

HRESULT Registrar::ResourceRegister(HMODULE module, ResourceName id, ResourceName type)
{
    return RunResource(module, std::move(id), std::move(type), true);
}

HRESULT Registrar::ResourceUnregister(HMODULE module, ResourceName id, ResourceName type)
{
    return RunResource(module, std::move(id), std::move(type), false);
}

HRESULT Registrar::Run(std::string_view script, bool doRegister)
{
    std::vector<ScriptBlock> blocks;
    if (!ParseScript(script, replacements_, blocks, lastError_))
        return DISP_E_EXCEPTION;
    for (const ScriptBlock& block : blocks) {
        if (!doRegister) {
            if (const HRESULT hr = UnregisterEntries(block.hive, block.entries); FAILED(hr))
                return hr;
            continue;
        }
        if (const HRESULT hr = RegisterEntries(block.hive, block.entries); FAILED(hr)) {
            UnregisterEntries(block.hive, block.entries);  // best effort: the first error is the one
            return hr;
        }
    }
    return S_OK;
}

HRESULT Registrar::RunResource(HMODULE module, ResourceName id, ResourceName type, bool doRegister)
{
    lastError_.clear();
    const HRSRC found = FindResource(module, std::move(id), std::move(type));
    const HGLOBAL loaded = found ? LoadResource(module, found) : HGLOBAL{};
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return FromWin32(GetLastError());
    return Run(std::string_view(static_cast<const char*>(bytes), SizeofResource(module, found)), doRegister);
}

LONG registrar::ModulePath(HMODULE module, std::string& path)
{
    path.assign(4096, '\0');
    const DWORD length = GetModuleFileName(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length == path.size()) {
        path.clear();
        return length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    }
    path.resize(length);
    return ERROR_SUCCESS;
}

HRESULT UpdateRegistryFromResource(HMODULE module, ResourceName id, bool doRegister,
                                   const std::vector<Replacement>& replacements)
{
    std::string path;
    if (const LONG rc = ModulePath(module, path); rc != ERROR_SUCCESS)
        return FromWin32(rc);
    Registrar registrar;
    registrar.AddReplacement("MODULE", path);
    registrar.AddReplacement("MODULE_RAW", path);
    for (const auto& [name, value] : replacements)
        registrar.AddReplacement(name, value);
    return doRegister ? registrar.ResourceRegister(module, std::move(id)) : registrar.ResourceUnregister(module, std::move(id));
}

}  // namespace qbwin
