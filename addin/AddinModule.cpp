#include "AddinModule.h"

using namespace qbwin;

HMODULE AddinModule()
{
    // Found from an address inside this code, so it is whichever module carries it.
    HMODULE module;
    if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<const void*>(&AddinModule), &module))
        return HMODULE{};
    return module;
}

std::string LoadAddinString(unsigned id)
{
    std::string text;
    LoadString(AddinModule(), id, text);
    return text;
}
