// The add-in library's process-wide values: the counts that decide whether the library may
// be unloaded, whether the host uses the ribbon, and the installed Outlook's major version,
// which decides where the add-in registers, whether the explorer gets a command bar and how
// a button gets its face. One set per process; everything runs on the host's UI thread, so
// the values are plain integers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Add-in connection objects handed out by the class factory and not yet released.
extern std::int32_t g_nLiveObjects;
// LockServer(TRUE) calls not yet matched by LockServer(FALSE).
extern std::int32_t g_nServerLocks;
// Set once the host has asked for the ribbon interface; never cleared.
extern int g_bRibbonInUse;

// The text after the last '.' of HKEY_CLASSES_ROOT\Outlook.Application\CurVer
// ("Outlook.Application.12" gives "12"); "11" when the value cannot be read or has no '.'.
// Read afresh on every call.
std::string GetOutlookVersion();

// Versions are compared as text, byte by byte, as the add-in always has: "10" is below
// "11", and "9" is above "13".
bool OutlookVersionBelow(std::string_view version, std::string_view bound);
