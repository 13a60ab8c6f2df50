#include "hive_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "hive_format.h"
#include "qbwin/profile.h"

namespace qbwin::registry {

namespace {

constexpr int kMaxSetAside = 10000;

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

bool ReadAll(int fd, std::string& out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
    }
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

// An exclusive flock on the hive's lock file, held while the object lives. The lock file
// is opened afresh each time, so a forked child never shares its parent's lock.
class FileLock {
public:
    LONG Acquire(const std::string& path)
    {
        fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!fd_)
            return WriteError(errno);
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                return ERROR_CANTWRITE;
        }
        return ERROR_SUCCESS;
    }

private:
    UniqueFd fd_;
};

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
    ::mkdir(dir_.c_str(), 0700);
    FileLock lock;
    LONG rc = lock.Acquire(path_ + ".lock");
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

LONG HiveStore::Sync(bool locked)
{
    struct stat now {};
    if (::stat(path_.c_str(), &now) != 0) {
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

    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd) {
        if (errno == ENOENT)  // set aside by another process since the stat
            return Sync(locked);
        return ERROR_CANTREAD;
    }
    if (::fstat(fd.get(), &now) != 0 || !ReadAll(fd.get(), text))
        return ERROR_CANTREAD;
    HiveModel parsed;
    if (ParseHive(text, parsed)) {
        model_ = std::move(parsed);
        seen_ = now;
        seenFd_ = std::move(fd);
        state_ = State::Loaded;
        return ERROR_SUCCESS;
    }
    if (locked)
        return SetAside();
    // Only the lock holder may move the file, and it must look again: the damaged file it
    // saw may have been replaced meanwhile.
    ::mkdir(dir_.c_str(), 0700);
    FileLock lock;
    const LONG rc = lock.Acquire(path_ + ".lock");
    return rc == ERROR_SUCCESS ? Sync(true) : rc;
}

LONG HiveStore::SetAside()
{
    for (int n = 1; n <= kMaxSetAside; ++n) {
        const std::string aside = path_ + ".damaged-" + std::to_string(n);
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            std::fprintf(stderr, "qbwin: registry hive %s is damaged; kept as %s, a fresh hive starts\n",
                         path_.c_str(), aside.c_str());
            Forget();
            state_ = State::Missing;
            return ERROR_SUCCESS;
        }
        if (errno != EEXIST)
            break;
    }
    std::fprintf(stderr, "qbwin: registry hive %s is damaged and cannot be moved aside\n", path_.c_str());
    return ERROR_BADDB;
}

LONG HiveStore::Save()
{
    const std::string text = SerializeHive(model_);
    std::string name = path_ + ".tmp-XXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd)
        return WriteError(errno);
    TempFile temp(std::move(name));
    if (!WriteAll(fd.get(), text) || ::fsync(fd.get()) != 0)
        return WriteError(errno);
    if (::rename(temp.path().c_str(), path_.c_str()) != 0)
        return WriteError(errno);
    temp.keep();
    // The rename is what makes the change durable; a failed sync of the folder cannot
    // undo it, so it is not reported.
    if (UniqueFd dir(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        ::fsync(dir.get());
    if (::fstat(fd.get(), &seen_) != 0) {
        Forget();  // read it again next time; the change itself is saved
        return ERROR_SUCCESS;
    }
    seenFd_ = std::move(fd);
    state_ = State::Loaded;
    return ERROR_SUCCESS;
}

}  // namespace qbwin::registry
