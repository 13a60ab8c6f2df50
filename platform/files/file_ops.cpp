#include "qbwin/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "file_errors.h"
#include "qbwin/profile.h"
#include "qbwin/text.h"

namespace qbwin {

namespace {

// Names only need to be hard to guess and rarely taken; O_EXCL settles every clash.
std::uint32_t RandomName()
{
    std::uint32_t value = 0;
    if (::getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value))
        return value;
    static thread_local std::mt19937 fallback{std::random_device{}()};
    return static_cast<std::uint32_t>(fallback());
}

constexpr int kTempAttempts = 1000;

// 0 when the folder was made or is there already, else the errno (ENOTDIR when something
// other than a folder stands in its place).
int MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// The folder itself first: only a missing parent needs the walk up.
int MakeFolders(const std::string& path)
{
    const int error = MakeFolder(path);
    const auto slash = path.find_last_of('/');
    if (error != ENOENT || slash == std::string::npos || slash == 0)
        return error;
    const int parent = MakeFolders(path.substr(0, slash));
    return parent != 0 ? parent : MakeFolder(path);
}

}  // namespace

LONG CreateTempFile(const std::string& dir, std::string_view prefix, std::string& path)
{
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string candidate = dir + "/" + std::string(prefix) + text::Format("%08X", RandomName()) + ".tmp";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            path = std::move(candidate);
            return ERROR_SUCCESS;
        }
        if (errno != EEXIST)
            return files_detail::OpenError(errno, true);
    }
    return ERROR_FILE_EXISTS;
}

LONG CreateTempFile(std::string_view prefix, std::string& path)
{
    return CreateTempFile(profile::TempDir(), prefix, path);
}

LONG CreateFolders(const std::string& path)
{
    const int error = MakeFolders(path);
    return error == 0 ? ERROR_SUCCESS : files_detail::OpenError(error, true);
}

LONG DeleteFile(const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        return ERROR_SUCCESS;
    return files_detail::OpenError(errno, false);
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

LONG GetFileSize(const std::string& path, std::uint64_t* size)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return files_detail::OpenError(errno, false);
    if (S_ISDIR(st.st_mode))
        return ERROR_ACCESS_DENIED;
    *size = static_cast<std::uint64_t>(st.st_size);
    return ERROR_SUCCESS;
}

}  // namespace qbwin
