// The full path of a loaded module, which registration writes into the registry.
#pragma once

#include <string>

#include "qbwin/resources.h"

namespace qbwin::registrar {

// ERROR_SUCCESS, or the error of GetModuleFileName (a path that does not fit counts as one).
LONG ModulePath(HMODULE module, std::string& path);

}  // namespace qbwin::registrar
