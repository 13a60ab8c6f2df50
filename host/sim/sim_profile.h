// The profile outlook-sim runs the client on: everything a user's machine would hold. A profile
// without a mailbox is a fresh one and gets the starting mailbox and address book of examples/.
#pragma once

#include <string>

namespace qbsim {

struct ProfileChoice {
    std::string dir;      // as named, or the default one
    bool named = false;   // named on the command line: it must exist already
};

// The default: $QB_PROFILE, else ${XDG_DATA_HOME:-$HOME/.local/share}/quillbrook/profile.
std::string DefaultProfileDir();

// Makes the profile the process's ($QB_PROFILE) and fills a fresh one from the examples
// folder. False with the reason in error: a named folder that does not exist, examples that
// cannot be copied. fresh says whether it was filled now.
bool UseProfile(const ProfileChoice& choice, const std::string& examplesDir, std::string& error, bool* fresh = nullptr);

}  // namespace qbsim
