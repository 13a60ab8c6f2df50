// The profile directory: everything a user's machine would hold (registry hives,
// application data, the temporary folder) lives below one folder, so a test can give
// each case a fresh machine by pointing $QB_PROFILE somewhere new.
//
// Platform settings come from $QB_PROFILE/platform.conf ("name = value" lines, '#'
// comments), overridden by environment variables QB_<NAME> (upper case).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qbwin::profile {

// $QB_PROFILE, else ${XDG_DATA_HOME:-$HOME/.local/share}/quillbrook/profile. Read on each
// call (cheap), so a change of $QB_PROFILE takes effect at once. Only the path: the folder
// may not exist yet, and whoever first writes below it creates it (CreateFolders).
std::string ProfileDir();

// <profile>/AppData, created (with the profile folder) when missing: the user's
// application-data folder, asked for by callers about to write in it.
std::string AppDataDir();

// <profile>/Temp, created the same way when missing, and kept private to the user (0700).
std::string TempDir();

// The value of a platform setting, or nothing when neither the environment nor
// platform.conf sets it. Names are case-insensitive ("hklm_readonly" = QB_HKLM_READONLY).
// The environment is looked at on each call; platform.conf is parsed again only when its
// identity, size or times change, so an edit is seen by the next call.
std::optional<std::string> Setting(std::string_view name);

// A yes/no setting: "1", "yes", "true", "on" are yes; absent gives the fallback.
bool SettingFlag(std::string_view name, bool fallback = false);

}  // namespace qbwin::profile
