// A registry tree as text, one line per key and per value, so that a test can compare the
// whole of what a registration wrote, or left, with what it expects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "qbwin/registry.h"

namespace qbtest {

// "<path>" for a key; "<path> [<name>] <type> <data>" for a value, strings as text with each
// NUL written \0, other types in hex. Nothing for a key that does not exist.
inline std::string DumpKey(qbwin::HKEY hive, const std::string& path)
{
    using namespace qbwin;
    RegKey key;
    if (key.Open(hive, path, KEY_READ) != ERROR_SUCCESS)
        return {};
    std::string out = path + "\n";
    char name[256];
    std::uint8_t data[4096];
    for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof name, size = sizeof data, type = 0;
        if (RegEnumValue(key.get(), i, name, &chars, &type, data, &size) != ERROR_SUCCESS)
            break;
        std::string shown;
        for (DWORD b = 0; b < size; ++b) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", data[b]);
            const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
            shown += !text ? std::string(hex) : data[b] ? std::string(1, static_cast<char>(data[b])) : std::string("\\0");
        }
        out += path + " [" + name + "] " + std::to_string(type) + " " + shown + "\n";
    }
    for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof name;
        if (RegEnumKeyEx(key.get(), i, name, &chars) != ERROR_SUCCESS)
            break;
        out += DumpKey(hive, path + "\\" + name);
    }
    return out;
}

}  // namespace qbtest
