// A registry script read whole before any of it runs, so that a script with a fault in it
// writes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qbwin/registry.h"

namespace qbwin::registrar {

// A value as it is stored: its type and its bytes.
struct ScriptValue {
    DWORD type = REG_NONE;
    std::string data;
};

// A key or (with isValue) a named value, as the script writes it.
struct ScriptEntry {
    bool isValue = false;
    bool noRemove = false;
    bool forceRemove = false;
    bool deleteOnly = false;
    std::string name;
    std::optional<ScriptValue> value;  // a value's data, or a key's default value
    std::vector<ScriptEntry> children;
};

struct ScriptBlock {
    HKEY hive;
    std::vector<ScriptEntry> entries;
};

using Replacements = std::vector<std::pair<std::string, std::string>>;

// The script's blocks, or false with error set to "line <n>: <what is wrong>".
bool ParseScript(std::string_view text, const Replacements& replacements, std::vector<ScriptBlock>& blocks,
                 std::string& error);

}  // namespace qbwin::registrar
