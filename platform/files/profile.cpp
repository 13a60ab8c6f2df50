#include "qbwin/profile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "qbwin/text.h"

namespace qbwin::profile {

namespace {

// mkdir -p; existing folders are fine. Errors surface later, when a file in it is opened.
void MakeDirs(const std::string& path, mode_t mode)
{
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        ::mkdir(part.c_str(), mode);
        if (slash == std::string::npos)
            break;
    }
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Subfolder(const char* name, mode_t mode)
{
    const std::string path = ProfileDir() + "/" + name;
    MakeDirs(path, mode);
    return path;
}

}  // namespace

std::string ProfileDir()
{
    std::string dir = Env("QB_PROFILE");
    if (dir.empty()) {
        std::string data = Env("XDG_DATA_HOME");
        if (data.empty())
            data = Env("HOME") + "/.local/share";
        dir = data + "/quillbrook/profile";
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    MakeDirs(dir, 0700);
    return dir;
}

std::string AppDataDir()
{
    return Subfolder("AppData", 0700);
}

std::string TempDir()
{
    const std::string path = Subfolder("Temp", 0700);
    // A folder made earlier with a looser mode is tightened: it holds documents and passwords.
    ::chmod(path.c_str(), 0700);
    return path;
}

std::optional<std::string> Setting(std::string_view name)
{
    const std::string env = Env(("QB_" + text::ToUpper(name)).c_str());
    if (!env.empty())
        return env;
    std::ifstream conf(ProfileDir() + "/platform.conf");
    std::string line;
    while (std::getline(conf, line)) {
        const std::string_view trimmed = text::Trim(line);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        const auto eq = trimmed.find('=');
        if (eq == std::string_view::npos)
            continue;
        if (text::EqualsNoCase(text::Trim(trimmed.substr(0, eq)), name))
            return std::string(text::Trim(trimmed.substr(eq + 1)));
    }
    return std::nullopt;
}

bool SettingFlag(std::string_view name, bool fallback)
{
    const auto value = Setting(name);
    if (!value)
        return fallback;
    const std::string v = text::ToLower(*value);
    return v == "1" || v == "yes" || v == "true" || v == "on";
}

}  // namespace qbwin::profile
