// Shared inside the COM runtime: registry reads and the runtime's own classes.
#pragma once

#include <string>
#include <string_view>

#include "qbwin/com.h"
#include "qbwin/registry.h"

namespace qbwin::com {

// CoInitialize has been called on this thread (and not undone).
bool InitializedOnThisThread();

// A string value (REG_SZ or REG_EXPAND_SZ, trailing NULs dropped) of HKEY_CLASSES_ROOT\path.
LONG ReadClassesString(std::string_view path, std::string_view name, std::string& out);

// "CLSID\{...}" for a class.
std::string ClassKeyPath(REFCLSID clsid);

// A class object of the standard component categories manager.
HRESULT CategoriesManagerClassObject(REFIID iid, void** out);

}  // namespace qbwin::com
