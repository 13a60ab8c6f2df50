#include "host/store/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <utility>

#include "qbwin/text.h"
#include "qbwin/unique_fd.h"

namespace qbhost {

using qbwin::FAILED;
using qbwin::SUCCEEDED;

using qbwin::HRESULT;
using qbwin::HRESULT_FROM_WIN32;

namespace {

HRESULT WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoResult(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return qbwin::S_OK;
}

HRESULT SyncDirectoryOf(const std::string& path)
{
    const std::string dir = std::filesystem::path(path).parent_path().string();
    qbwin::UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        return ErrnoResult(errno);
    return qbwin::S_OK;
}

std::string UniquePart()
{
    static std::mt19937 random{std::random_device{}()};
    return qbwin::text::Format("%08x", static_cast<unsigned>(random()));
}

}  // namespace

HRESULT ErrnoResult(int error)
{
    switch (error) {
    case ENOENT: return HRESULT_FROM_WIN32(qbwin::ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS: return HRESULT_FROM_WIN32(qbwin::ERROR_ACCESS_DENIED);
    case EEXIST: return HRESULT_FROM_WIN32(qbwin::ERROR_FILE_EXISTS);
    case ENOSPC: return HRESULT_FROM_WIN32(qbwin::ERROR_DISK_FULL);
    case EISDIR:
    case ENOTDIR:
    case ENAMETOOLONG: return HRESULT_FROM_WIN32(qbwin::ERROR_BAD_PATHNAME);
    default: return HRESULT_FROM_WIN32(qbwin::ERROR_WRITE_FAULT);
    }
}

HRESULT WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    std::string temp = path + ".tmp-XXXXXX";
    qbwin::UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return ErrnoResult(errno);
    HRESULT hr = WriteAll(fd.get(), bytes);
    if (SUCCEEDED(hr) && (::fsync(fd.get()) != 0 || fd.Close() != 0))
        hr = ErrnoResult(errno);
    if (SUCCEEDED(hr) && ::rename(temp.c_str(), path.c_str()) != 0)
        hr = ErrnoResult(errno);
    if (FAILED(hr)) {
        ::unlink(temp.c_str());
        return hr;
    }
    return SyncDirectoryOf(path);
}

HRESULT ReadWholeFile(const std::string& path, std::string& bytes)
{
    qbwin::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT ? HRESULT_FROM_WIN32(qbwin::ERROR_FILE_NOT_FOUND) : ErrnoResult(errno);
    bytes.clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0)
            return qbwin::S_OK;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return HRESULT_FROM_WIN32(qbwin::ERROR_READ_FAULT);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

HRESULT WriteNewFile(const std::string& path, std::string_view bytes)
{
    qbwin::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0)
        return ErrnoResult(errno);
    HRESULT hr = WriteAll(fd.get(), bytes);
    if (SUCCEEDED(hr) && (::fsync(fd.get()) != 0 || fd.Close() != 0))
        hr = ErrnoResult(errno);
    if (FAILED(hr))
        ::unlink(path.c_str());
    return hr;
}

HRESULT CopyIntoFolder(const std::string& source, const std::string& dir, std::string_view name,
                       std::string& created)
{
    std::string bytes;
    if (const HRESULT hr = ReadWholeFile(source, bytes); FAILED(hr))
        return hr;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = UniquePart() + "-" + std::string(name);
        const HRESULT hr = WriteNewFile(dir + "/" + candidate, bytes);
        if (hr == HRESULT_FROM_WIN32(qbwin::ERROR_FILE_EXISTS))
            continue;
        if (SUCCEEDED(hr))
            created = candidate;
        return hr;
    }
    return HRESULT_FROM_WIN32(qbwin::ERROR_FILE_EXISTS);
}

}  // namespace qbhost
