// The loaded modules' resource tables, shared by the res module's files.
#pragma once

#include <vector>

#include "qbwin/resources.h"

namespace qbwin::detail {

struct ResourceTables {
    const ResourceEntry* entries = nullptr;
    std::size_t entryCount = 0;
    const StringEntry* strings = nullptr;
    std::size_t stringCount = 0;
};

// The module itself for a live one, the program for null; a null handle with
// ERROR_MOD_NOT_FOUND for one that is not loaded.
HMODULE ResolveModule(HMODULE module);
// The tables registered under the module (several when it links more than one list).
std::vector<ResourceTables> TablesOf(HMODULE module);
// Whether the entry belongs to a registered table of the module.
bool Owns(HMODULE module, const ResourceEntry* entry);

// Called when a module's tables go: handles of its loaded resources die with them.
void ForgetLoadedResources(const ResourceEntry* entries, std::size_t count);

}  // namespace qbwin::detail
