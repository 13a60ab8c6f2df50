#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qbwin/files.h"
#include "qbwin/profile.h"
#include "support/fresh_profile.h"
#include "support/scoped_env.h"

using namespace qbwin;
using qbtest::ReadFile;
using qbtest::WriteFile;

namespace {

// Counts the File layer's read(2) and write(2) calls and fails the nth one (1-based) with errno.
struct IoState {
    int reads = 0, writes = 0, failRead = 0, failWrite = 0, err = 0;
};
IoState g_io;

ssize_t SpyRead(int fd, void* buffer, std::size_t size)
{
    if (++g_io.reads == g_io.failRead) {
        errno = g_io.err;
        return -1;
    }
    return ::read(fd, buffer, size);
}

ssize_t SpyWrite(int fd, const void* data, std::size_t size)
{
    if (++g_io.writes == g_io.failWrite) {
        errno = g_io.err;
        return -1;
    }
    return ::write(fd, data, size);
}

class IoSpy {
public:
    IoSpy() { SetFileIoForTesting(&kIo); }
    ~IoSpy()
    {
        SetFileIoForTesting(nullptr);
        g_io = {};
    }
    IoSpy(const IoSpy&) = delete;
    IoSpy& operator=(const IoSpy&) = delete;

    static int reads() { return g_io.reads; }
    static int writes() { return g_io.writes; }
    static void FailRead(int nth, int err)
    {
        g_io.failRead = nth;
        g_io.err = err;
    }
    static void FailWrite(int nth, int err)
    {
        g_io.failWrite = nth;
        g_io.err = err;
    }

private:
    static constexpr FileIo kIo{&SpyRead, &SpyWrite};
};

std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<char>(x);
    }
    return bytes;
}

// "Qlbk", hex digits, ".tmp".
bool IsTempName(const std::string& name)
{
    const std::size_t prefix = 4, suffix = 4;
    if (name.size() <= prefix + suffix || name.compare(0, prefix, "Qlbk") != 0 ||
        name.compare(name.size() - suffix, suffix, ".tmp") != 0)
        return false;
    return name.find_first_not_of("0123456789ABCDEF", prefix) == name.size() - suffix;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

class FilesTest : public qbtest::ProfileTest {
protected:
    std::string Path(const std::string& name) const { return profile_.path(name); }
};

}  // namespace

TEST_F(FilesTest, TempFilesAreUniquePrivateAndInThePrivateFolder)
{
    const std::string dir = profile::TempDir();
    EXPECT_EQ(ModeOf(dir) & 0777, 0700u);
    std::set<std::string> seen;
    for (int i = 0; i < 300; ++i) {
        std::string path;
        ASSERT_EQ(CreateTempFile("Qlbk", path), ERROR_SUCCESS);
        ASSERT_EQ(path.rfind(dir + "/", 0), 0u) << path;
        EXPECT_TRUE(IsTempName(path.substr(dir.size() + 1))) << path;
        const mode_t mode = ModeOf(path);
        EXPECT_TRUE(S_ISREG(mode)) << path;
        EXPECT_EQ(mode & 0777, 0600u) << path;
        EXPECT_TRUE(seen.insert(path).second) << "repeated " << path;
    }
}

TEST_F(FilesTest, LooseTempFolderIsTightenedAndMissingFolderIsReported)
{
    const std::string dir = Path("Temp");
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    ::chmod(dir.c_str(), 0777);
    EXPECT_EQ(profile::TempDir(), dir);
    EXPECT_EQ(ModeOf(dir) & 0777, 0700u);

    std::string path = "unchanged";
    EXPECT_EQ(CreateTempFile(Path("no-such-folder"), "Qlbk", path), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(path, "unchanged");
}

// A profile that does not exist yet: asking for its path creates nothing; the folders that
// callers write in are made, private, with the profile folder, the first time they are asked for.
TEST_F(FilesTest, ProfileFoldersAreMadeWhenFirstWrittenIn)
{
    const std::string dir = Path("new/profile");
    qbtest::ScopedEnv profileEnv("QB_PROFILE", dir);
    EXPECT_EQ(profile::ProfileDir(), dir);
    EXPECT_FALSE(profile::Setting("anything"));
    EXPECT_FALSE(FileExists(Path("new")));

    std::string path;
    ASSERT_EQ(CreateTempFile("Qlbk", path), ERROR_SUCCESS);
    EXPECT_EQ(path.rfind(dir + "/Temp/", 0), 0u) << path;
    EXPECT_EQ(profile::AppDataDir(), dir + "/AppData");
    for (const std::string& folder : {dir, dir + "/Temp", dir + "/AppData"}) {
        const mode_t mode = ModeOf(folder);
        EXPECT_TRUE(S_ISDIR(mode)) << folder;
        EXPECT_EQ(mode & 0777, 0700u) << folder;
    }
}

TEST_F(FilesTest, CreateFoldersMakesWhatIsMissingAndReportsWhatStandsInTheWay)
{
    WriteFile(Path("file"), "x");
    ASSERT_EQ(::mkdir(Path("there").c_str(), 0755), 0);
    struct Case {
        const char* path;
        LONG expected;
    } const cases[] = {
        {"a/b/c", ERROR_SUCCESS},
        {"a/b/c", ERROR_SUCCESS},  // again: all there
        {"there", ERROR_SUCCESS},
        {"trailing/", ERROR_SUCCESS},
        {"file", ERROR_PATH_NOT_FOUND},
        {"file/below", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const LONG rc = CreateFolders(Path(c.path));
        EXPECT_EQ(rc, c.expected) << c.path;
        EXPECT_TRUE(rc != ERROR_SUCCESS || S_ISDIR(ModeOf(Path(c.path)))) << c.path;
    }
    EXPECT_EQ(ReadFile(Path("file")), "x");
    EXPECT_EQ(ModeOf(Path("a/b")) & 0777, 0700u);
    EXPECT_EQ(ModeOf(Path("there")) & 0777, 0755u);  // a folder already there is left as it is
}

// What a planted link at the name must never achieve: the target created, changed or emptied.
TEST_F(FilesTest, WritingOpensNeverFollowALinkAtTheName)
{
    const std::string target = Path("target");
    const std::string missingTarget = Path("missing-target");
    const std::string link = Path("link");
    const std::string dangling = Path("dangling");
    WriteFile(target, "precious");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink(missingTarget.c_str(), dangling.c_str()), 0);

    struct Case {
        FileAccess access;
        FileDisposition disposition;
        LONG expected;
    } const cases[] = {
        {FileAccess::Write, FileDisposition::CreateNew, ERROR_FILE_EXISTS},
        {FileAccess::Write, FileDisposition::CreateAlways, ERROR_ACCESS_DENIED},
        {FileAccess::Write, FileDisposition::OpenAlways, ERROR_ACCESS_DENIED},
        {FileAccess::ReadWrite, FileDisposition::OpenExisting, ERROR_ACCESS_DENIED},
        {FileAccess::Write, FileDisposition::TruncateExisting, ERROR_ACCESS_DENIED},
        {FileAccess::Read, FileDisposition::OpenAlways, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        for (const auto* name : {&link, &dangling}) {
            File file;
            EXPECT_EQ(file.Open(*name, c.access, c.disposition), c.expected)
                << *name << " disposition " << static_cast<int>(c.disposition);
            EXPECT_FALSE(file.IsOpen());
        }
    }
    EXPECT_EQ(ReadFile(target), "precious");
    EXPECT_FALSE(FileExists(missingTarget));

    // Reading an existing file through a link is ordinary use.
    File reader;
    ASSERT_EQ(reader.Open(link, FileAccess::Read, FileDisposition::OpenExisting), ERROR_SUCCESS);
}

TEST_F(FilesTest, DispositionsAndTheirErrors)
{
    const std::string existing = Path("existing");
    const std::string missing = Path("missing");
    const std::string folder = Path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    struct Case {
        const char* what;
        const std::string* path;
        FileAccess access;
        FileDisposition disposition;
        LONG expected;
        const char* contentAfter;  // null: no file there afterwards
    } const cases[] = {
        {"open existing", &existing, FileAccess::Read, FileDisposition::OpenExisting, ERROR_SUCCESS, "old content"},
        {"open missing", &missing, FileAccess::Read, FileDisposition::OpenExisting, ERROR_FILE_NOT_FOUND, nullptr},
        {"create new over a file", &existing, FileAccess::Write, FileDisposition::CreateNew, ERROR_FILE_EXISTS,
         "old content"},
        {"create new", &missing, FileAccess::Write, FileDisposition::CreateNew, ERROR_SUCCESS, ""},
        {"create always truncates", &existing, FileAccess::Write, FileDisposition::CreateAlways, ERROR_SUCCESS, ""},
        {"open always keeps", &existing, FileAccess::Write, FileDisposition::OpenAlways, ERROR_SUCCESS, "old content"},
        {"open always creates", &missing, FileAccess::Write, FileDisposition::OpenAlways, ERROR_SUCCESS, ""},
        {"truncate existing", &existing, FileAccess::Write, FileDisposition::TruncateExisting, ERROR_SUCCESS, ""},
        {"truncate missing", &missing, FileAccess::Write, FileDisposition::TruncateExisting, ERROR_FILE_NOT_FOUND,
         nullptr},
        {"truncate for reading", &existing, FileAccess::Read, FileDisposition::TruncateExisting,
         ERROR_INVALID_PARAMETER, "old content"},
        {"folder", &folder, FileAccess::Read, FileDisposition::OpenExisting, ERROR_ACCESS_DENIED, nullptr},
    };
    for (const auto& c : cases) {
        WriteFile(existing, "old content");
        DeleteFile(missing);
        File file;
        EXPECT_EQ(file.Open(*c.path, c.access, c.disposition), c.expected) << c.what;
        EXPECT_EQ(file.IsOpen(), c.expected == ERROR_SUCCESS) << c.what;
        if (c.contentAfter) {
            EXPECT_EQ(ReadFile(*c.path), c.contentAfter) << c.what;
        } else if (c.path != &folder) {
            EXPECT_FALSE(FileExists(*c.path)) << c.what;
        }
    }

    File file;
    EXPECT_EQ(file.Open(Path("no-folder/file"), FileAccess::Write, FileDisposition::CreateAlways),
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(file.Open(existing + "/below-a-file", FileAccess::Read, FileDisposition::OpenExisting),
              ERROR_PATH_NOT_FOUND);
    ASSERT_EQ(file.Open(missing, FileAccess::Write, FileDisposition::CreateNew), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(missing) & 0777, 0600u);
}

TEST_F(FilesTest, ShareNothingExcludesEveryOtherOpen)
{
    const std::string path = Path("doc");
    WriteFile(path, "kept");
    File holder;
    ASSERT_EQ(holder.Open(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None), ERROR_SUCCESS);
    File other;
    EXPECT_EQ(other.Open(path, FileAccess::Read, FileDisposition::OpenExisting), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(other.Open(path, FileAccess::Write, FileDisposition::CreateAlways, FileShare::None),
              ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadFile(path), "kept") << "a refused open must not truncate";
    ASSERT_EQ(holder.Close(), ERROR_SUCCESS);

    File shared;
    ASSERT_EQ(shared.Open(path, FileAccess::Read, FileDisposition::OpenExisting), ERROR_SUCCESS);
    EXPECT_EQ(other.Open(path, FileAccess::Read, FileDisposition::OpenExisting), ERROR_SUCCESS);
    File exclusive;
    EXPECT_EQ(exclusive.Open(path, FileAccess::Write, FileDisposition::OpenAlways, FileShare::None),
              ERROR_SHARING_VIOLATION);
}

TEST_F(FilesTest, OpenFilesAreNotInheritedByChildPrograms)
{
    const std::string path = Path("doc");
    File file;
    ASSERT_EQ(file.Open(path, FileAccess::Write, FileDisposition::CreateAlways), ERROR_SUCCESS);
    int found = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    while (const dirent* entry = ::readdir(fds)) {
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) <= 0 || path != target)
            continue;
        std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
        std::string key, flags;
        while (info >> key >> flags && key != "flags:") {
        }
        EXPECT_NE(std::stoul(flags, nullptr, 8) & 02000000, 0u) << "O_CLOEXEC";
        ++found;
    }
    ::closedir(fds);
    EXPECT_EQ(found, 1);
}

// Sizes around the buffer's edges, written and read back in pieces of other sizes.
TEST_F(FilesTest, RoundTripsAcrossBufferBoundaries)
{
    const std::size_t B = kFileBufferSize;
    struct Case {
        std::size_t total, writeChunk, readChunk;
    } const cases[] = {
        {0, 65, 48},          {1, 65, 48},          {B - 1, 65, 48},     {B, 65, 48},         {B + 1, 65, 48},
        {3 * B + 7, 65, 48},  {3 * B + 7, 48, 65},  {3 * B + 7, 1, B},   {3 * B + 7, B, 1},   {3 * B + 7, B + 3, B - 5},
        {5 * B, 2 * B, 4095}, {5 * B, 4095, 2 * B}, {2 * B, B - 1, B + 1},
    };
    const std::string path = Path("data");
    for (const auto& c : cases) {
        const std::string bytes = Pattern(c.total);
        const std::string what = std::to_string(c.total) + "/" + std::to_string(c.writeChunk) + "/" +
                                 std::to_string(c.readChunk);
        {
            File out;
            ASSERT_EQ(out.Open(path, FileAccess::Write, FileDisposition::CreateAlways), ERROR_SUCCESS);
            for (std::size_t at = 0; at < bytes.size(); at += c.writeChunk)
                ASSERT_EQ(out.Write(bytes.data() + at, std::min(c.writeChunk, bytes.size() - at)), ERROR_SUCCESS);
            ASSERT_EQ(out.Close(), ERROR_SUCCESS);
        }
        ASSERT_EQ(ReadFile(path), bytes) << what;

        File in;
        ASSERT_EQ(in.Open(path, FileAccess::Read, FileDisposition::OpenExisting), ERROR_SUCCESS);
        std::string back;
        std::vector<char> piece(c.readChunk);
        for (;;) {
            std::size_t got = 99;
            ASSERT_EQ(in.Read(piece.data(), piece.size(), &got), ERROR_SUCCESS) << what;
            if (got == 0)
                break;
            back.append(piece.data(), got);
            if (back.size() < bytes.size()) {
                ASSERT_EQ(got, piece.size()) << "short read before the end, " << what;
            }
        }
        EXPECT_EQ(back, bytes) << what;
    }
}

TEST_F(FilesTest, SmallReadsAndWritesCostFewSystemCalls)
{
    const std::size_t total = 1 << 20;
    const std::string path = Path("data");
    const std::string bytes = Pattern(total);
    const int bound = static_cast<int>(total / kFileBufferSize) + 2;
    IoSpy spy;
    {
        File out;
        ASSERT_EQ(out.Open(path, FileAccess::Write, FileDisposition::CreateAlways), ERROR_SUCCESS);
        for (std::size_t at = 0; at < total; at += 65)
            ASSERT_EQ(out.Write(bytes.data() + at, std::min<std::size_t>(65, total - at)), ERROR_SUCCESS);
        ASSERT_EQ(out.Close(), ERROR_SUCCESS);
    }
    EXPECT_LE(IoSpy::writes(), bound);
    File in;
    ASSERT_EQ(in.Open(path, FileAccess::Read, FileDisposition::OpenExisting), ERROR_SUCCESS);
    char piece[48];
    std::size_t got = 0, sum = 0;
    while (in.Read(piece, sizeof piece, &got) == ERROR_SUCCESS && got > 0)
        sum += got;
    EXPECT_EQ(sum, total);
    EXPECT_LE(IoSpy::reads(), bound);
    EXPECT_EQ(ReadFile(path), bytes);
}

// The log's use: reopen without truncating, step back over the closing line and overwrite it.
TEST_F(FilesTest, SeekAndMixedReadWriteKeepTheCallersPosition)
{
    const std::string path = Path("log");
    WriteFile(path, "<XmlLog>\nentry\n</XmlLog>\n");
    File file;
    ASSERT_EQ(file.Open(path, FileAccess::ReadWrite, FileDisposition::OpenAlways), ERROR_SUCCESS);
    std::uint64_t at = 0;
    ASSERT_EQ(file.Seek(-10, SeekOrigin::End, &at), ERROR_SUCCESS);
    EXPECT_EQ(at, 15u);
    ASSERT_EQ(file.Write("more\n</XmlLog>\n", 15), ERROR_SUCCESS);
    std::uint64_t size = 0;
    ASSERT_EQ(file.Size(&size), ERROR_SUCCESS);
    EXPECT_EQ(size, 30u);

    // Read-ahead must not move where the next write lands.
    ASSERT_EQ(file.Seek(0, SeekOrigin::Begin), ERROR_SUCCESS);
    char head[9];
    std::size_t got = 0;
    ASSERT_EQ(file.Read(head, sizeof head, &got), ERROR_SUCCESS);
    ASSERT_EQ(std::string(head, got), "<XmlLog>\n");
    ASSERT_EQ(file.Write("ENTRY", 5), ERROR_SUCCESS);
    ASSERT_EQ(file.Seek(0, SeekOrigin::Current, &at), ERROR_SUCCESS);
    EXPECT_EQ(at, 14u);
    EXPECT_EQ(file.Seek(-100, SeekOrigin::Current), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(file.Close(), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(path), "<XmlLog>\nENTRY\nmore\n</XmlLog>\n");
}

TEST_F(FilesTest, WrongUseGivesThePlatformsErrors)
{
    File closed;
    std::size_t got = 7;
    char byte;
    EXPECT_EQ(closed.Read(&byte, 1, &got), ERROR_INVALID_HANDLE);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(closed.Write("x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(closed.Close(), ERROR_INVALID_HANDLE);

    const std::string path = Path("doc");
    WriteFile(path, "abc");
    File reader;
    ASSERT_EQ(reader.Open(path, FileAccess::Read, FileDisposition::OpenExisting), ERROR_SUCCESS);
    EXPECT_EQ(reader.Write("x", 1), ERROR_ACCESS_DENIED);
    File writer;
    ASSERT_EQ(writer.Open(path, FileAccess::Write, FileDisposition::OpenExisting), ERROR_SUCCESS);
    EXPECT_EQ(writer.Read(&byte, 1, &got), ERROR_ACCESS_DENIED);

    // A moved-from handle is closed; the moved-to one owns the file.
    File moved = std::move(reader);
    EXPECT_FALSE(reader.IsOpen());
    ASSERT_EQ(moved.Read(&byte, 1, &got), ERROR_SUCCESS);
    EXPECT_EQ(byte, 'a');
}

TEST_F(FilesTest, FullDeviceReportsDiskFullAtTheLatestOnClose)
{
    File full;
    ASSERT_EQ(full.Open("/dev/full", FileAccess::Write, FileDisposition::OpenExisting), ERROR_SUCCESS);
    EXPECT_EQ(full.Write("small", 5), ERROR_SUCCESS) << "still buffered";
    EXPECT_EQ(full.Flush(), ERROR_DISK_FULL);
    EXPECT_EQ(full.Write("more", 4), ERROR_DISK_FULL) << "the file is incomplete for good";
    EXPECT_EQ(full.Close(), ERROR_DISK_FULL);

    const std::string big(kFileBufferSize * 2, 'x');
    ASSERT_EQ(full.Open("/dev/full", FileAccess::Write, FileDisposition::OpenExisting), ERROR_SUCCESS);
    EXPECT_EQ(full.Write(big.data(), big.size()), ERROR_DISK_FULL);
    EXPECT_EQ(full.Close(), ERROR_DISK_FULL);

    // Only Close is checked: it still reports the loss.
    ASSERT_EQ(full.Open("/dev/full", FileAccess::Write, FileDisposition::OpenExisting), ERROR_SUCCESS);
    full.Write("x", 1);
    EXPECT_EQ(full.Close(), ERROR_DISK_FULL);
}

TEST_F(FilesTest, InjectedFaultsSurface)
{
    const std::string path = Path("data");
    const std::string bytes = Pattern(3 * kFileBufferSize);
    WriteFile(path, bytes);
    IoSpy spy;

    IoSpy::FailRead(2, EIO);
    File in;
    ASSERT_EQ(in.Open(path, FileAccess::Read, FileDisposition::OpenExisting), ERROR_SUCCESS);
    std::string back;
    char piece[48];
    std::size_t got = 0;
    LONG rc;
    while ((rc = in.Read(piece, sizeof piece, &got)) == ERROR_SUCCESS && got > 0)
        back.append(piece, got);
    EXPECT_EQ(rc, ERROR_READ_FAULT);
    EXPECT_LT(back.size(), bytes.size());
    EXPECT_EQ(back, bytes.substr(0, back.size()));

    IoSpy::FailWrite(IoSpy::writes() + 1, EIO);
    File out;
    ASSERT_EQ(out.Open(Path("out"), FileAccess::Write, FileDisposition::CreateAlways), ERROR_SUCCESS);
    EXPECT_EQ(out.Write(bytes.data(), 100), ERROR_SUCCESS);
    EXPECT_EQ(out.Close(), ERROR_WRITE_FAULT);
}

TEST_F(FilesTest, DeleteExistsAndSize)
{
    const std::string path = Path("doc");
    std::uint64_t size = 0;
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(GetFileSize(path, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteFile(path), ERROR_FILE_NOT_FOUND);
    WriteFile(path, "12345");
    EXPECT_TRUE(FileExists(path));
    ASSERT_EQ(GetFileSize(path, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(DeleteFile(path), ERROR_SUCCESS);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(DeleteFile(profile_.dir()), ERROR_ACCESS_DENIED);
}

// Settings are cached between calls; each kind of edit must still be seen by the next call.
TEST_F(FilesTest, SettingsFollowEditsOfPlatformConfAndTheEnvironmentWins)
{
    const std::string conf = Path("platform.conf");
    EXPECT_EQ(profile::Setting("proxy"), std::nullopt);
    EXPECT_TRUE(profile::SettingFlag("hklm_readonly", true));

    WriteFile(conf, "# comment\n\n  Proxy =  a:1  \nproxy = ignored\nno value\nhklm_readonly = Yes\n");
    EXPECT_EQ(profile::Setting("PROXY"), "a:1");
    EXPECT_TRUE(profile::SettingFlag("hklm_readonly"));

    WriteFile(conf, "proxy = longer:2\n");
    EXPECT_EQ(profile::Setting("proxy"), "longer:2");
    EXPECT_FALSE(profile::SettingFlag("hklm_readonly"));

    // Replaced by rename with content of the same size.
    WriteFile(conf + ".new", "proxy = change:3\n");
    ASSERT_EQ(::rename((conf + ".new").c_str(), conf.c_str()), 0);
    EXPECT_EQ(profile::Setting("proxy"), "change:3");

    {
        qbtest::ScopedEnv env("QB_PROXY", "env:4");
        EXPECT_EQ(profile::Setting("proxy"), "env:4");
    }
    EXPECT_EQ(profile::Setting("proxy"), "change:3");

    ASSERT_EQ(::unlink(conf.c_str()), 0);
    EXPECT_EQ(profile::Setting("proxy"), std::nullopt);

    // Another profile has its own file.
    WriteFile(conf, "proxy = again:5\n");
    qbtest::FreshProfile other;
    EXPECT_EQ(profile::Setting("proxy"), std::nullopt);
}
