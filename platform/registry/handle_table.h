// Open key handles as checked indices: a handle carries its slot and the slot's
// generation, so a closed handle, or one whose slot was reused, is never mistaken for a
// live one. A handle names its key by path, so it survives the hive being read again
// after another process changed it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "qbwin/registry.h"

namespace qbwin::registry {

enum class Hive { ClassesRoot, CurrentUser, LocalMachine };

struct OpenKey {
    Hive hive = Hive::CurrentUser;
    std::vector<std::string> path;  // names from the hive's root, as stored
    REGSAM access = 0;
    bool deleted = false;           // the key went while this handle was open
};

class HandleTable {
public:
    // A null handle when the table is full.
    HKEY Add(OpenKey key);
    OpenKey* Find(HKEY handle);
    bool Remove(HKEY handle);

    // Every handle to a key strictly below path, and with withKey to the key itself,
    // now refers to a deleted key.
    void MarkDeleted(Hive hive, const std::vector<std::string>& path, bool withKey);

private:
    struct Slot {
        std::uint16_t generation = 1;
        std::optional<OpenKey> key;
    };

    std::vector<Slot> slots_;
    std::deque<std::uint32_t> free_;  // reused oldest first, so a stale handle stays stale longer
};

}  // namespace qbwin::registry
