#include "hive_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "hive_format.h"
#include "qbwin/files.h"
#include "qbwin/profile.h"
#include "qbwin/registry.h"

namespace qbwin {

namespace registry {

namespace {

constexpr int kMaxSetAside = 10000;
constexpr std::string_view kTempInfix = ".tmp-";

std::atomic<SyncCall> g_sync{&::fsync};

int SyncFd(int fd)
{
    return g_sync.load(std::memory_order_relaxed)(fd);
}

LONG WriteError(int error)
{
    return error == ENOSPC || error == EDQUOT ? ERROR_DISK_FULL : ERROR_CANTWRITE;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads to the end, but never more than limit bytes (a file growing past it stops there).
bool ReadAtMost(int fd, std::size_t limit, std::string& out)
{
    char buffer[65536];
    while (out.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Why what is at a hive's name cannot be read as a hive, or null when it can be tried.
const char* NotAHive(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return "is a symbolic link";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    if (static_cast<std::uint64_t>(st.st_size) > kMaxHiveBytes)
        return "is too large";
    return nullptr;
}

enum class Outcome { Read, Gone, Failed, NotAHive };

// Reads the hive file at path without following a link at the name, waiting on a FIFO or
// reading past kMaxHiveBytes. st holds the caller's lstat of path and receives the open
// file's; problem says why what is there is no hive of ours.
Outcome ReadHiveFile(const std::string& path, struct stat& st, UniqueFd& fd, HiveModel& model, const char*& problem)
{
    // Looked at before it is opened, so that a device or FIFO is never opened at all, and
    // again once open, as the name may have been replaced in between.
    if ((problem = NotAHive(st)))
        return Outcome::NotAHive;
    fd.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno != ELOOP)
            return errno == ENOENT ? Outcome::Gone : Outcome::Failed;
        problem = "is a symbolic link";  // put there since the lstat
        return Outcome::NotAHive;
    }
    if (::fstat(fd.get(), &st) != 0)
        return Outcome::Failed;
    if ((problem = NotAHive(st)))
        return Outcome::NotAHive;
    std::string text;
    if (!ReadAtMost(fd.get(), kMaxHiveBytes + 1, text))
        return Outcome::Failed;
    if (text.size() > kMaxHiveBytes)
        problem = "is too large";
    else if (!ParseHive(text, model))
        problem = "is damaged";
    return problem ? Outcome::NotAHive : Outcome::Read;
}

// An exclusive flock on the lock file, held while lock stays open; 0 or the errno. The lock
// file is opened afresh each time, so a forked child never shares its parent's lock.
int AcquireLock(const std::string& path, UniqueFd& lock)
{
    lock.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock)
        return errno;
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Removes the temporary file unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile()
    {
        if (!kept_)
            ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

}  // namespace

std::string HiveStore::Locate()
{
    std::string dir = profile::ProfileDir() + "/Registry";
    if (dir != dir_) {
        Forget();
        dir_ = std::move(dir);
        path_ = dir_ + "/" + fileName_;
    }
    return path_;
}

void HiveStore::Forget()
{
    state_ = State::Unknown;
    seenFd_.reset();
    model_ = HiveModel{};
}

LONG HiveStore::Read(const HiveModel*& model)
{
    Locate();
    const LONG rc = Sync(false);
    model = rc == ERROR_SUCCESS ? &model_ : nullptr;
    return rc;
}

LONG HiveStore::Update(const Change& change)
{
    Locate();
    UniqueFd lock;
    LONG rc = Lock(lock);
    if (rc == ERROR_SUCCESS)
        rc = Sync(true);
    if (rc != ERROR_SUCCESS)
        return rc;
    bool changed = false;
    rc = change(model_, changed);
    if (rc != ERROR_SUCCESS || !changed)
        return rc;
    rc = Save();
    if (rc != ERROR_SUCCESS)
        Forget();
    return rc;
}

LONG HiveStore::Lock(UniqueFd& lock)
{
    const std::string lockPath = path_ + ".lock";
    int error = AcquireLock(lockPath, lock);
    if (error == ENOENT && CreateFolders(dir_) == ERROR_SUCCESS)
        error = AcquireLock(lockPath, lock);
    if (error != 0)
        return WriteError(error);
    RemoveDeadWritersFiles();
    return ERROR_SUCCESS;
}

void HiveStore::RemoveDeadWritersFiles() const
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dir_.c_str()), &::closedir);
    if (!dir)
        return;
    const std::string prefix = fileName_ + std::string(kTempInfix);
    std::vector<std::string> stale;  // listed first: removing while reading may skip entries
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::string_view(entry->d_name).starts_with(prefix))
            stale.emplace_back(entry->d_name);
    }
    for (const std::string& name : stale)
        ::unlinkat(::dirfd(dir.get()), name.c_str(), 0);
}

LONG HiveStore::Sync(bool locked)
{
    struct stat now {};
    if (::lstat(path_.c_str(), &now) != 0) {
        if (errno != ENOENT)
            return ERROR_CANTREAD;
        if (state_ != State::Missing) {
            Forget();
            state_ = State::Missing;
        }
        return ERROR_SUCCESS;
    }
    if (state_ == State::Loaded && SameFile(now, seen_))
        return ERROR_SUCCESS;

    UniqueFd fd;
    HiveModel parsed;
    const char* problem = nullptr;
    switch (ReadHiveFile(path_, now, fd, parsed, problem)) {
    case Outcome::Gone:  // set aside by another process since the stat
        return Sync(locked);
    case Outcome::Failed:
        return ERROR_CANTREAD;
    case Outcome::Read:
        model_ = std::move(parsed);
        seen_ = now;
        seenFd_ = std::move(fd);
        state_ = State::Loaded;
        return ERROR_SUCCESS;
    case Outcome::NotAHive:
        break;
    }
    if (locked)
        return SetAside(problem);
    // Only the lock holder may move the file, and it must look again: what it saw may have
    // been replaced meanwhile.
    UniqueFd lock;
    const LONG rc = Lock(lock);
    return rc == ERROR_SUCCESS ? Sync(true) : rc;
}

LONG HiveStore::SetAside(const char* problem)
{
    for (int n = 1; n <= kMaxSetAside; ++n) {
        const std::string aside = path_ + ".damaged-" + std::to_string(n);
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            std::fprintf(stderr, "qbwin: registry hive %s %s; kept as %s, a fresh hive starts\n", path_.c_str(),
                         problem, aside.c_str());
            Forget();
            state_ = State::Missing;
            return ERROR_SUCCESS;
        }
        if (errno != EEXIST)
            break;
    }
    std::fprintf(stderr, "qbwin: registry hive %s %s and cannot be moved aside\n", path_.c_str(), problem);
    return ERROR_BADDB;
}

LONG HiveStore::Save()
{
    const std::string text = SerializeHive(model_);
    if (text.size() > kMaxHiveBytes)
        return ERROR_CANTWRITE;
    std::string name = path_ + std::string(kTempInfix) + "XXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd)
        return WriteError(errno);
    TempFile temp(std::move(name));
    if (!WriteAll(fd.get(), text) || SyncFd(fd.get()) != 0)
        return WriteError(errno);
    if (::rename(temp.path().c_str(), path_.c_str()) != 0)
        return WriteError(errno);
    temp.keep();
    // The rename is what makes the change durable; a failed sync of the folder cannot
    // undo it, so it is not reported.
    if (UniqueFd dir(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        SyncFd(dir.get());
    if (::fstat(fd.get(), &seen_) != 0) {
        Forget();  // read it again next time; the change itself is saved
        return ERROR_SUCCESS;
    }
    seenFd_ = std::move(fd);
    state_ = State::Loaded;
    return ERROR_SUCCESS;
}

}  // namespace registry

void SetHiveSyncForTesting(SyncCall sync)
{
    registry::g_sync.store(sync ? sync : &::fsync);
}

}  // namespace qbwin
