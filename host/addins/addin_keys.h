// The add-ins registered for an application, as the client finds them: each sub-key of
// Software\Microsoft\Office\<application>\Addins names an add-in by its ProgID, first in
// HKEY_CURRENT_USER, then in HKEY_LOCAL_MACHINE; a user's key stands for the machine's key of
// the same ProgID. LoadBehavior says when the add-in is loaded: bit 1 "connected" and bit 2
// "at start-up", so only 3 (both) loads it as the client starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qbwin/registry.h"

namespace qbhost {

struct AddinKey {
    std::string progId;
    std::optional<qbwin::DWORD> loadBehavior;  // none when missing or not a REG_DWORD
    std::string friendlyName;
    qbwin::HKEY hive;

    bool LoadsAtStartup() const { return loadBehavior && (*loadBehavior & 3) == 3; }
};

std::string AddinsKeyPath(std::string_view application);

// Both hives' keys, the user's before the machine's, each in the registry's order.
std::vector<AddinKey> ReadAddinKeys(std::string_view application);

}  // namespace qbhost
