// A library that carries resources, loaded by the resource tests.
#include "qbwin/resources.h"

// The library's own module handle, found from an address inside it.
extern "C" __attribute__((visibility("default"))) qbwin::HMODULE ResTestOwnModule()
{
    qbwin::HMODULE module;
    qbwin::GetModuleHandleEx(
        qbwin::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | qbwin::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<const void*>(&ResTestOwnModule), &module);
    return module;
}
