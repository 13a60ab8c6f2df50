#include "qbwin/profile.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qbwin/files.h"
#include "qbwin/text.h"

namespace qbwin::profile {

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Creates the folder, and the profile folder above it, when nothing is at path yet. Only
// callers about to write in it ask, so reads create nothing. Returns the mode the folder had,
// 0 when it was made here; a failure surfaces when a file in it is opened.
mode_t EnsureFolder(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mode;
    CreateFolders(path);
    return 0;
}

// platform.conf as last parsed. Settings are asked for on every registry and HTTP call, so
// the file is parsed again only when a stat shows it is another file or was changed.
class Conf {
public:
    static Conf& Instance()
    {
        static Conf conf;
        return conf;
    }

    std::optional<std::string> Find(const std::string& path, std::string_view name)
    {
        std::lock_guard guard(mutex_);
        Refresh(path);
        for (const auto& [key, value] : entries_) {
            if (text::EqualsNoCase(key, name))
                return value;
        }
        return std::nullopt;
    }

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        std::int64_t modified = 0;  // ns
        std::int64_t changed = 0;
        bool operator==(const Stamp&) const = default;
    };

    static std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

    static Stamp StampOf(const std::string& path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return {};  // no file: no settings
        return {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
    }

    // Stat before reading: a change made while the file is read leaves a stale stamp behind,
    // so the next call reads it again.
    void Refresh(const std::string& path)
    {
        const Stamp stamp = StampOf(path);
        if (path == path_ && stamp == stamp_)
            return;
        entries_.clear();
        std::ifstream conf(path);
        std::string line;
        while (std::getline(conf, line)) {
            const std::string_view trimmed = text::Trim(line);
            if (trimmed.empty() || trimmed.front() == '#')
                continue;
            const auto eq = trimmed.find('=');
            if (eq != std::string_view::npos)
                entries_.emplace_back(text::Trim(trimmed.substr(0, eq)), text::Trim(trimmed.substr(eq + 1)));
        }
        path_ = path;
        stamp_ = stamp;
    }

    std::mutex mutex_;
    std::string path_;  // empty until the first read
    Stamp stamp_;
    std::vector<std::pair<std::string, std::string>> entries_;  // in file order: the first wins
};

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
    return dir;
}

std::string AppDataDir()
{
    std::string path = ProfileDir() + "/AppData";
    EnsureFolder(path);
    return path;
}

std::string TempDir()
{
    std::string path = ProfileDir() + "/Temp";
    // A folder made earlier with a looser mode is tightened: it holds documents and passwords.
    if (EnsureFolder(path) & 077)
        ::chmod(path.c_str(), 0700);
    return path;
}

std::optional<std::string> Setting(std::string_view name)
{
    const std::string env = Env(("QB_" + text::ToUpper(name)).c_str());
    if (!env.empty())
        return env;
    return Conf::Instance().Find(ProfileDir() + "/platform.conf", name);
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
