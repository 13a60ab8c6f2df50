// Files: open dispositions and sharing as the platform's CreateFile knows them, buffered
// reads and writes, unique temporary files, and the small helpers the system calls.
//
// A File buffers in one block of kFileBufferSize bytes, used for reading or for writing at
// any one time, so the many small reads and writes of the system's coders cost few system
// calls; what reaches the disk is exactly what was written. A failed write is reported by
// the call that hit it, and again by Flush and Close, so a caller that checks only Close
// still learns that the file is incomplete. Errors are the platform's codes (qbwin/errors.h),
// never exceptions.
//
// Sharing: a share-nothing open takes an exclusive advisory lock, every other open a shared
// one, so opens through this module exclude each other as on the platform (within one
// process too). Files are opened close-on-exec; a file opened for writing, or one that may be
// created, is never reached through a symbolic link at its last component.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qbwin/errors.h"

namespace qbwin {

enum class FileAccess { Read, Write, ReadWrite };

// The platform's dispositions: CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS,
// TRUNCATE_EXISTING. OpenAlways keeps the content of an existing file.
enum class FileDisposition { CreateNew, CreateAlways, OpenExisting, OpenAlways, TruncateExisting };

enum class FileShare { ReadWrite, None };

enum class SeekOrigin { Begin, Current, End };

inline constexpr std::size_t kFileBufferSize = 64 * 1024;

class File {
public:
    File() = default;
    // Closes the file; an error at that point is lost, so callers that write call Close.
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens into this object (closing what it held). Created files get mode 0600.
    LONG Open(const std::string& path, FileAccess access, FileDisposition disposition,
              FileShare share = FileShare::ReadWrite);

    // Reads up to size bytes; fewer only at the end of the file (0 there, with success).
    // On failure *read holds what was delivered before it.
    LONG Read(void* buffer, std::size_t size, std::size_t* read);
    // Writes all the bytes or fails.
    LONG Write(const void* data, std::size_t size);
    LONG Seek(std::int64_t offset, SeekOrigin origin, std::uint64_t* position = nullptr);
    LONG Size(std::uint64_t* size);
    // Hands the buffered bytes to the system.
    LONG Flush();
    // Flushes and closes; reports any write that failed since the file was opened.
    LONG Close();

    bool IsOpen() const { return fd_ >= 0; }
    explicit operator bool() const { return IsOpen(); }

private:
    LONG FillBuffer();
    LONG FlushPending();
    LONG DrainReadBuffer();
    LONG WriteThrough(const void* data, std::size_t size);
    void Release();

    int fd_ = -1;
    bool canRead_ = false;
    bool canWrite_ = false;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t begin_ = 0;      // next unread byte in a read buffer
    std::size_t end_ = 0;        // bytes held: read ahead, or written but not yet flushed
    bool writing_ = false;       // the buffer holds pending writes, not read-ahead
    LONG writeError_ = ERROR_SUCCESS;
};

// Creates a new empty file "<prefix><hex>.tmp" in dir, exclusively, 0600, never through a
// link, trying another name when one is taken. On success path receives its full path.
LONG CreateTempFile(const std::string& dir, std::string_view prefix, std::string& path);
// The same in the private temporary folder (profile::TempDir()).
LONG CreateTempFile(std::string_view prefix, std::string& path);

// Creates the folder and every missing folder above it, private to the user (0700). A folder
// that is already there is fine; ERROR_PATH_NOT_FOUND when a file stands in the way.
LONG CreateFolders(const std::string& path);

// Removes a file (not a folder); ERROR_FILE_NOT_FOUND when there is none.
LONG DeleteFile(const std::string& path);
// A regular file or a folder exists at path (a dangling link is nothing).
bool FileExists(const std::string& path);
LONG GetFileSize(const std::string& path, std::uint64_t* size);

// Test seam: every read(2) and write(2) of a File goes through these, so a test can count
// the system calls or make one fail. Null restores the real calls.
struct FileIo {
    ssize_t (*read)(int fd, void* buffer, std::size_t size);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
};
void SetFileIoForTesting(const FileIo* io);

}  // namespace qbwin
