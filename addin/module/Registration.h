// The registration of the add-in library: its AppID, its type library, its COM class and
// ProgID, and the mail client's add-in key, in the machine hive for clients of version "12"
// and later (compared as text), else in the user's. Unregistration removes all of that
// (and the word processor's add-in keys, and the user's settings), whatever of it is there:
// what is already gone counts as removed.
#pragma once

#include <string>
#include <string_view>

#include "qbwin/registry.h"

// The steps of DllRegisterServer and DllUnregisterServer: the first failure, else S_OK.
qbwin::HRESULT RegisterServer();
qbwin::HRESULT UnregisterServer();

qbwin::HRESULT RegisterAppId(bool doRegister);
qbwin::HRESULT RegisterAddIn(const std::string& modulePath);
qbwin::HRESULT UnregisterAddIn();

// HKEY_CLASSES_ROOT\<parent>[\<subKey>] with its default value when one is given.
qbwin::HRESULT SetClassesRootKey(const char* subKey, const char* value, const std::string& parent);
qbwin::HRESULT WriteOfficeAddinKey(qbwin::HKEY hive, const std::string& friendlyName, const std::string& progId);
qbwin::HRESULT DeleteOfficeAddinKey(std::string_view application, const std::string& progId, qbwin::HKEY hive);

// Deletes the key with all its sub-keys: the first registry error, else ERROR_SUCCESS.
qbwin::LONG DeleteKeyTree(qbwin::HKEY hive, const std::string& path);
