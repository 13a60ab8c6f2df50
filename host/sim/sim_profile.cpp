#include "host/sim/sim_profile.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "qbwin/profile.h"

namespace qbsim {

namespace fs = std::filesystem;

std::string DefaultProfileDir() { return qbwin::profile::ProfileDir(); }

bool UseProfile(const ProfileChoice& choice, const std::string& examplesDir, std::string& error, bool* fresh)
{
    std::error_code ec;
    if (choice.named && !fs::is_directory(choice.dir, ec)) {
        error = "no profile at " + choice.dir;
        return false;
    }
    ::setenv("QB_PROFILE", choice.dir.c_str(), 1);
    if (fresh)
        *fresh = false;
    if (fs::exists(fs::path(choice.dir) / "Mailbox", ec))
        return true;
    // First use: the starting mailbox and address book.
    fs::create_directories(choice.dir, ec);
    if (!ec)
        fs::copy(fs::path(examplesDir) / "mailbox", fs::path(choice.dir) / "Mailbox", fs::copy_options::recursive, ec);
    if (!ec && !fs::exists(fs::path(choice.dir) / "addressbook.json"))
        fs::copy_file(fs::path(examplesDir) / "addressbook.json", fs::path(choice.dir) / "addressbook.json", ec);
    if (ec) {
        error = "cannot make a fresh profile at " + choice.dir + " from " + examplesDir + ": " + ec.message();
        return false;
    }
    if (fresh)
        *fresh = true;
    return true;
}

}  // namespace qbsim
