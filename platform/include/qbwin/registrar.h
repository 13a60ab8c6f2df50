// The registrar: runs a library's registry scripts, in either direction.
//
// A script names hives and, in braces below each, keys and values:
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {F196B78A-AF6C-4594-8B0C-D9C3F6849C9C} = s 'PropPage Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//               Delete OldName
//           }
//       }
//   }
//
// Hives: HKCR, HKCU and HKLM (or HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE).
// A key is a name, optionally `= <type> <value>` (its default value), optionally a block of its
// own keys and values. `val <name> = <type> <value>` is a named value of the key around it.
// Types: s (REG_SZ), e (REG_EXPAND_SZ), m (REG_MULTI_SZ, its strings apart by the two
// characters \0), d (REG_DWORD, decimal or 0x hex) and b (REG_BINARY, pairs of hex digits).
// Strings are stored with their terminating NUL.
//
// Tokens stand apart by white space; a name or value with blanks goes in single quotes, a
// quote inside one is doubled (''). Keywords (NoRemove, ForceRemove, Delete, val) and the
// characters { } = count only where written bare, so a quoted name is always a name.
// %NAME% inside any token is a replacement (names compared without regard to case; %% is
// a percent sign). A replacement's value is taken as it stands: whatever it holds (quotes,
// braces, blanks) it stays inside its token and can never change the script's structure.
//
// Registering creates each key (or opens it) and writes each value. ForceRemove deletes the
// key with everything below it first; Delete only deletes the key (and its block, if it has
// one, is not run). Unregistering deletes each named value and each key the script names,
// deepest first, except: a key marked NoRemove (its block is still unregistered), a key that
// still has subkeys the script does not name (another program's), and values marked NoRemove.
// What is already absent counts as removed: a missing key is passed over with everything
// below it, a missing value is no error, so unregistering twice, or after a partial
// registration, succeeds.
//
// Failures. A script that cannot be read (a syntax error, an unknown hive, type or
// replacement, a bad number) gives DISP_E_EXCEPTION, as the platform's registrar does, before
// anything is written; LastError() then says where and what. A registry call that fails
// gives its error as an HRESULT (HRESULT_FROM_WIN32). When registering a hive's block fails,
// what that block wrote is unregistered again (NoRemove keys stay) and the run stops; blocks
// of earlier hives stay registered. Unregistering stops at the first failure.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qbwin/errors.h"
#include "qbwin/resources.h"

namespace qbwin {

class Registrar {
public:
    // The first value given for a name is the one used, as on the platform.
    void AddReplacement(std::string_view name, std::string_view value);
    void ClearReplacements();

    HRESULT StringRegister(std::string_view script);
    HRESULT StringUnregister(std::string_view script);

    // The script is the resource `id` of type `type` in the module: ERROR_MOD_NOT_FOUND or
    // a resource error as an HRESULT when it is not there.
    HRESULT ResourceRegister(HMODULE module, ResourceName id, ResourceName type = "REGISTRY");
    HRESULT ResourceUnregister(HMODULE module, ResourceName id, ResourceName type = "REGISTRY");

    // Why the last call's script could not be read ("line 4: '{' expected after HKCR"),
    // empty after a call that read its script.
    const std::string& LastError() const { return lastError_; }

private:
    HRESULT Run(std::string_view script, bool doRegister);
    HRESULT RunResource(HMODULE module, ResourceName id, ResourceName type, bool doRegister);

    std::vector<std::pair<std::string, std::string>> replacements_;
    std::string lastError_;
};

using Replacement = std::pair<std::string_view, std::string_view>;

// How a library registers itself from one of its scripts: the REGISTRY resource `id` of the
// module, run with MODULE and MODULE_RAW set to the module's full path, then the given
// replacements.
HRESULT UpdateRegistryFromResource(HMODULE module, ResourceName id, bool doRegister,
                                   const std::vector<Replacement>& replacements = {});

}  // namespace qbwin
