// A library that registers itself from its own resources, loaded by the registrar tests.
#include "qbwin/resources.h"

extern "C" __attribute__((visibility("default"))) qbwin::HMODULE RegistrarTestOwnModule()
{
    qbwin::HMODULE module;
    qbwin::GetModuleHandleEx(
        qbwin::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | qbwin::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<const void*>(&RegistrarTestOwnModule), &module);
    return module;
}
