#include "host/addins/addin_keys.h"

#include <algorithm>

#include "qbwin/text.h"

namespace qbhost {

using namespace qbwin;

namespace {

std::optional<DWORD> ReadDword(HKEY key, std::string_view name)
{
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueEx(key, name, &type, reinterpret_cast<std::uint8_t*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

std::string ReadText(HKEY key, std::string_view name)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueEx(key, name, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return {};
    std::string text(size, '\0');
    if (RegQueryValueEx(key, name, &type, reinterpret_cast<std::uint8_t*>(text.data()), &size) != ERROR_SUCCESS)
        return {};
    text.resize(std::min<std::size_t>(size, text.find('\0')));
    return text;
}

std::vector<std::string> SubKeyNames(HKEY key)
{
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD chars = sizeof name;
        if (RegEnumKeyEx(key, index, name, &chars) != ERROR_SUCCESS)
            return names;
        names.emplace_back(name, chars);
    }
}

void ReadHive(HKEY hive, std::string_view application, std::vector<AddinKey>& keys)
{
    RegKey addins;
    if (addins.Open(hive, AddinsKeyPath(application), KEY_READ) != ERROR_SUCCESS)
        return;
    for (std::string& progId : SubKeyNames(addins.get())) {
        const bool known = std::any_of(keys.begin(), keys.end(),
                                       [&](const AddinKey& k) { return text::EqualsNoCase(k.progId, progId); });
        RegKey key;
        if (known || key.Open(addins.get(), progId, KEY_READ) != ERROR_SUCCESS)
            continue;
        keys.push_back({std::move(progId), ReadDword(key.get(), "LoadBehavior"), ReadText(key.get(), "FriendlyName"),
                        hive});
    }
}

}  // namespace

std::string AddinsKeyPath(std::string_view application)
{
    return "Software\\Microsoft\\Office\\" + std::string(application) + "\\Addins";
}

std::vector<AddinKey> ReadAddinKeys(std::string_view application)
{
    std::vector<AddinKey> keys;
    ReadHive(HKEY_CURRENT_USER, application, keys);
    ReadHive(HKEY_LOCAL_MACHINE, application, keys);
    return keys;
}

}  // namespace qbhost
