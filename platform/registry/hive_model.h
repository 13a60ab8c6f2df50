// The in-memory form of one hive: a tree of keys, each with a class, its values in the
// order they were first set, and its subkeys ordered by name without regard to case.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qbwin/errors.h"

namespace qbwin::registry {

// Deeper trees are refused both by the calls and by the parser, so that every tree we
// write can be read back and walking one never exhausts the stack.
inline constexpr std::size_t kMaxDepth = 512;

// Orders names as the platform enumerates subkeys: ASCII letters compared as upper case.
struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

bool NameEquals(std::string_view a, std::string_view b);

struct RegValue {
    std::string name;
    DWORD type = 0;
    std::string data;
    friend bool operator==(const RegValue&, const RegValue&) = default;
};

class KeyNode {
public:
    std::string keyClass;
    std::vector<RegValue> values;
    std::map<std::string, std::unique_ptr<KeyNode>, NameLess> subkeys;

    KeyNode* Subkey(std::string_view name) const;
    // The existing subkey of that name, or a new one spelled as given.
    KeyNode& AddSubkey(std::string_view name);

    const RegValue* Value(std::string_view name) const;
    RegValue* Value(std::string_view name);
    // Replaces the data of an existing value (whose spelling stays) or appends a new one.
    void SetValue(std::string_view name, DWORD type, std::string data);
    bool RemoveValue(std::string_view name);

    friend bool operator==(const KeyNode& a, const KeyNode& b);
};

struct HiveModel {
    KeyNode root;
    friend bool operator==(const HiveModel&, const HiveModel&) = default;
};

// The key at the end of path below root, or null.
KeyNode* FindKey(KeyNode& root, const std::vector<std::string>& path);
const KeyNode* FindKey(const KeyNode& root, const std::vector<std::string>& path);

}  // namespace qbwin::registry
