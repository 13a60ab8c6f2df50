#include "qbwin/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "file_errors.h"

namespace qbwin {

namespace {

const FileIo kRealIo{::read, ::write};
std::atomic<const FileIo*> g_io{&kRealIo};

ssize_t SysRead(int fd, void* buffer, std::size_t size)
{
    ssize_t n;
    do {
        n = g_io.load(std::memory_order_relaxed)->read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

int OpenFlags(FileAccess access, FileDisposition disposition)
{
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
    }
    switch (disposition) {
    case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileDisposition::CreateAlways:
    case FileDisposition::OpenAlways: flags |= O_CREAT; break;
    case FileDisposition::OpenExisting:
    case FileDisposition::TruncateExisting: break;
    }
    // Whatever we may write or create must be the file named, not where a planted link points.
    if (access != FileAccess::Read || (flags & O_CREAT))
        flags |= O_NOFOLLOW;
    return flags;
}

// Truncation waits until the lock is held: a share-nothing holder must not lose its content.
bool Truncates(FileDisposition disposition)
{
    return disposition == FileDisposition::CreateAlways || disposition == FileDisposition::TruncateExisting;
}

// What a read or a write checks first: the file is open, and was opened for that.
LONG Usable(bool open, bool allowed)
{
    if (!open)
        return ERROR_INVALID_HANDLE;
    return allowed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace

void SetFileIoForTesting(const FileIo* io)
{
    g_io.store(io ? io : &kRealIo);
}

File::~File()
{
    if (IsOpen())
        Close();
}

File::File(File&& other) noexcept
{
    *this = std::move(other);
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (IsOpen())
            Close();
        fd_ = std::exchange(other.fd_, -1);
        canRead_ = std::exchange(other.canRead_, false);
        canWrite_ = std::exchange(other.canWrite_, false);
        buffer_ = std::move(other.buffer_);
        begin_ = std::exchange(other.begin_, 0);
        end_ = std::exchange(other.end_, 0);
        writing_ = std::exchange(other.writing_, false);
        writeError_ = std::exchange(other.writeError_, ERROR_SUCCESS);
    }
    return *this;
}

LONG File::Open(const std::string& path, FileAccess access, FileDisposition disposition, FileShare share)
{
    if (IsOpen())
        Close();
    if (disposition == FileDisposition::TruncateExisting && access == FileAccess::Read)
        return ERROR_INVALID_PARAMETER;
    const int flags = OpenFlags(access, disposition);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0)
        return files_detail::OpenError(errno, flags & O_CREAT);

    struct stat st {};
    LONG rc = ERROR_SUCCESS;
    if (::fstat(fd, &st) != 0)
        rc = files_detail::OpenError(errno, false);
    else if (S_ISDIR(st.st_mode))
        rc = ERROR_ACCESS_DENIED;
    else if (::flock(fd, (share == FileShare::None ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        rc = files_detail::OpenError(errno, false);
    else if (Truncates(disposition) && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
        rc = files_detail::OpenError(errno, false);
    if (rc != ERROR_SUCCESS) {
        ::close(fd);
        return rc;
    }
    fd_ = fd;
    canRead_ = access != FileAccess::Write;
    canWrite_ = access != FileAccess::Read;
    return ERROR_SUCCESS;
}

LONG File::Read(void* buffer, std::size_t size, std::size_t* read)
{
    if (read)
        *read = 0;
    LONG rc = Usable(IsOpen(), canRead_);
    if (rc == ERROR_SUCCESS)
        rc = FlushPending();
    if (rc != ERROR_SUCCESS)
        return rc;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        if (begin_ < end_) {
            const std::size_t n = std::min(end_ - begin_, size - done);
            std::memcpy(out + done, buffer_.get() + begin_, n);
            begin_ += n;
            done += n;
            continue;
        }
        if (size - done >= kFileBufferSize) {
            // A large read goes straight to the caller's buffer.
            const ssize_t n = SysRead(fd_, out + done, size - done);
            if (n < 0)
                rc = ERROR_READ_FAULT;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
            continue;
        }
        rc = FillBuffer();
        if (rc != ERROR_SUCCESS || end_ == 0)
            break;
    }
    if (read)
        *read = done;
    return rc;
}

LONG File::FillBuffer()
{
    if (!buffer_)
        buffer_ = std::make_unique<std::uint8_t[]>(kFileBufferSize);
    begin_ = end_ = 0;
    const ssize_t n = SysRead(fd_, buffer_.get(), kFileBufferSize);
    if (n < 0)
        return ERROR_READ_FAULT;
    end_ = static_cast<std::size_t>(n);
    return ERROR_SUCCESS;
}

// Read-ahead the caller has not taken is handed back, so the file position is the caller's.
LONG File::DrainReadBuffer()
{
    if (writing_)
        return ERROR_SUCCESS;
    const auto unread = static_cast<off_t>(end_ - begin_);
    begin_ = end_ = 0;
    return unread > 0 && ::lseek(fd_, -unread, SEEK_CUR) < 0 ? ERROR_READ_FAULT : ERROR_SUCCESS;
}

LONG File::Write(const void* data, std::size_t size)
{
    LONG rc = Usable(IsOpen(), canWrite_);
    if (rc == ERROR_SUCCESS)
        rc = DrainReadBuffer();
    if (rc == ERROR_SUCCESS && writing_ && end_ + size > kFileBufferSize)
        rc = FlushPending();
    if (rc != ERROR_SUCCESS)
        return rc;
    if (size >= kFileBufferSize) {
        WriteThrough(data, size);
        return writeError_;
    }
    if (!buffer_)
        buffer_ = std::make_unique<std::uint8_t[]>(kFileBufferSize);
    std::memcpy(buffer_.get() + end_, data, size);
    end_ += size;
    writing_ = true;
    // Once a write failed the file is incomplete: later writes report it too.
    return writeError_;
}

LONG File::WriteThrough(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = g_io.load(std::memory_order_relaxed)->write(fd_, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const LONG rc = n < 0 ? files_detail::WriteError(errno) : ERROR_WRITE_FAULT;
            if (writeError_ == ERROR_SUCCESS)
                writeError_ = rc;
            return rc;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return ERROR_SUCCESS;
}

// Bytes that failed to go out are dropped; the error stays with the file for Flush and Close.
LONG File::FlushPending()
{
    if (!writing_)
        return ERROR_SUCCESS;
    const std::size_t pending = end_;
    begin_ = end_ = 0;
    writing_ = false;
    return WriteThrough(buffer_.get(), pending);
}

LONG File::Flush()
{
    if (!IsOpen())
        return ERROR_INVALID_HANDLE;
    FlushPending();
    return writeError_;
}

LONG File::Seek(std::int64_t offset, SeekOrigin origin, std::uint64_t* position)
{
    if (!IsOpen())
        return ERROR_INVALID_HANDLE;
    if (const LONG rc = FlushPending(); rc != ERROR_SUCCESS)
        return rc;
    if (const LONG rc = DrainReadBuffer(); rc != ERROR_SUCCESS)
        return rc;
    const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0)
        return ERROR_INVALID_PARAMETER;
    if (position)
        *position = static_cast<std::uint64_t>(at);
    return ERROR_SUCCESS;
}

LONG File::Size(std::uint64_t* size)
{
    if (!IsOpen())
        return ERROR_INVALID_HANDLE;
    if (const LONG rc = FlushPending(); rc != ERROR_SUCCESS)
        return rc;
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return ERROR_READ_FAULT;
    *size = static_cast<std::uint64_t>(st.st_size);
    return ERROR_SUCCESS;
}

LONG File::Close()
{
    if (!IsOpen())
        return ERROR_INVALID_HANDLE;
    LONG rc = Flush();
    if (::close(fd_) != 0 && rc == ERROR_SUCCESS && canWrite_)
        rc = files_detail::WriteError(errno);
    Release();
    return rc;
}

void File::Release()
{
    fd_ = -1;
    canRead_ = canWrite_ = writing_ = false;
    begin_ = end_ = 0;
    buffer_.reset();
    writeError_ = ERROR_SUCCESS;
}

}  // namespace qbwin
