// Saving a hive: the new file is synced before it replaces the old one, a failed sync leaves
// the old one, a hive never grows past what can be read back, and what writers killed
// mid-save leave behind is removed by the next save, never while its writer lives.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "registry_fixture.h"

using namespace qbwin;
using qbtest::GetBytes;
using qbtest::InChild;
using qbtest::SetBytes;

namespace {

struct stat StatOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The temporary files of saves that did not finish, beside the hive.
std::vector<std::string> Leftovers(const std::string& hive)
{
    std::vector<std::string> found;
    const std::filesystem::path path(hive);
    const std::string prefix = path.filename().string() + ".tmp-";
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().starts_with(prefix))
            found.push_back(entry.path().string());
    return found;
}

// Installs a sync hook for the test's lifetime.
class SyncHook {
public:
    explicit SyncHook(SyncCall call) { SetHiveSyncForTesting(call); }
    ~SyncHook() { SetHiveSyncForTesting(nullptr); }
    SyncHook(const SyncHook&) = delete;
    SyncHook& operator=(const SyncHook&) = delete;
};

bool IsFolder(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

class RegistrySave : public qbtest::RegistryTest {
protected:
    std::string hive_ = qbtest::HivePath(profile_);
};

// What each sync saw: the file synced and what the hive's name held at that moment.
struct SyncSeen {
    bool folder = false;
    ino_t synced = 0;
    off_t size = 0;
    ino_t hiveThen = 0;
};
std::string g_watchedHive;
std::vector<SyncSeen> g_syncs;

int WatchSync(int fd)
{
    struct stat file {}, hive {};
    ::fstat(fd, &file);
    ::lstat(g_watchedHive.c_str(), &hive);
    g_syncs.push_back({S_ISDIR(file.st_mode), file.st_ino, file.st_size, hive.st_ino});
    return ::fsync(fd);
}

TEST_F(RegistrySave, SyncsTheNewFileBeforeItReplacesTheOldOneAndTheFolderAfter)
{
    ASSERT_EQ(SetBytes(key_.get(), "v", REG_SZ, "old"), ERROR_SUCCESS);
    const ino_t old = StatOf(hive_).st_ino;
    g_watchedHive = hive_;
    g_syncs.clear();
    {
        SyncHook hook(&WatchSync);
        ASSERT_EQ(SetBytes(key_.get(), "v", REG_SZ, "new, and longer"), ERROR_SUCCESS);
    }
    const struct stat saved = StatOf(hive_);
    ASSERT_EQ(g_syncs.size(), 2u);
    EXPECT_FALSE(g_syncs[0].folder);
    EXPECT_EQ(g_syncs[0].synced, saved.st_ino);  // the file that became the hive ...
    EXPECT_EQ(g_syncs[0].size, saved.st_size);   // ... with everything written ...
    EXPECT_EQ(g_syncs[0].hiveThen, old);         // ... while the old one was still in place
    EXPECT_TRUE(g_syncs[1].folder);
    EXPECT_EQ(g_syncs[1].hiveThen, saved.st_ino);  // the rename, made durable
}

int g_failFolder = 0;  // which sync fails: the file's (0) or the folder's (1)
int g_failErrno = 0;

int FailingSync(int fd)
{
    if (IsFolder(fd) != (g_failFolder == 1))
        return ::fsync(fd);
    errno = g_failErrno;
    return -1;
}

TEST_F(RegistrySave, AFailedSyncOfTheFileKeepsTheOldHive)
{
    struct Case {
        const char* what;
        int folder;
        int err;
        LONG expected;
    } const cases[] = {
        {"file, I/O error", 0, EIO, ERROR_CANTWRITE},
        {"file, disk full", 0, ENOSPC, ERROR_DISK_FULL},
        {"file, over quota", 0, EDQUOT, ERROR_DISK_FULL},
        // The rename has made the change; a folder that cannot be synced cannot undo it.
        {"folder", 1, EIO, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SetBytes(key_.get(), "v", REG_SZ, "old"), ERROR_SUCCESS);
        const std::string before = qbtest::ReadFile(hive_);
        g_failFolder = c.folder;
        g_failErrno = c.err;
        {
            SyncHook hook(&FailingSync);
            EXPECT_EQ(SetBytes(key_.get(), "v", REG_SZ, "new"), c.expected);
        }
        const bool saved = c.expected == ERROR_SUCCESS;
        EXPECT_EQ(GetBytes(key_.get(), "v"), saved ? "new" : "old");
        if (!saved) {
            EXPECT_EQ(qbtest::ReadFile(hive_), before);
        }
        EXPECT_TRUE(Leftovers(hive_).empty());
    }
}

TEST_F(RegistrySave, AHiveNeverGrowsPastWhatCanBeReadBack)
{
    constexpr std::size_t kLimit = 16 << 20;  // hex doubles the data
    ASSERT_EQ(SetBytes(key_.get(), "Kept", REG_SZ, "yes"), ERROR_SUCCESS);
    const std::string before = qbtest::ReadFile(hive_);
    EXPECT_EQ(SetBytes(key_.get(), "Big", REG_BINARY, std::string(kLimit / 2 + 1, 'x')), ERROR_CANTWRITE);
    EXPECT_EQ(qbtest::ReadFile(hive_), before);
    EXPECT_EQ(GetBytes(key_.get(), "Big"), "<error 2>");
    EXPECT_EQ(GetBytes(key_.get(), "Kept"), "yes");
    EXPECT_TRUE(Leftovers(hive_).empty());

    // Just below the bound it is saved, and another process reads it whole.
    const std::string large(kLimit / 2 - 4096, 'y');
    ASSERT_EQ(SetBytes(key_.get(), "Large", REG_BINARY, large), ERROR_SUCCESS);
    EXPECT_EQ(InChild([&large] {
                  RegKey key;
                  return key.Open(HKEY_CURRENT_USER, qbtest::kTestKey, KEY_READ) == ERROR_SUCCESS &&
                                 GetBytes(key.get(), "Large") == large
                             ? 0
                             : 1;
              }),
              0);
}

// A child process that stops in the middle of a save, its temporary file written but not yet
// synced or renamed, until the parent kills it or lets it finish.
class WriterMidSave {
public:
    explicit WriterMidSave(const std::string& value)
    {
        int ready[2], go[2];
        if (::pipe(ready) != 0)
            return;
        if (::pipe(go) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::alarm(30);
            ::close(go[1]);  // the parent's end alone: closing it lets the save go on
            g_ready = ready[1];
            g_go = go[0];
            SetHiveSyncForTesting(&PauseAtFileSync);
            RegKey key;
            const bool ok = key.Open(HKEY_CURRENT_USER, qbtest::kTestKey, KEY_ALL_ACCESS) == ERROR_SUCCESS &&
                            SetBytes(key.get(), value, REG_SZ, value) == ERROR_SUCCESS;
            ::_exit(ok ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char byte = 0;
        midSave_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~WriterMidSave()
    {
        if (pid_ > 0)
            Kill();
    }
    WriterMidSave(const WriterMidSave&) = delete;
    WriterMidSave& operator=(const WriterMidSave&) = delete;

    bool midSave() const { return midSave_; }

    void Kill()
    {
        ::kill(pid_, SIGKILL);
        Reap();
    }

    // Lets the save go on; the child's exit status, -1 when it did not exit.
    int Finish()
    {
        ::close(std::exchange(go_, -1));
        const int status = Reap();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static inline int g_ready = -1;
    static inline int g_go = -1;

    static int PauseAtFileSync(int fd)
    {
        if (!IsFolder(fd)) {
            char byte = 1;
            if (::write(g_ready, &byte, 1) != 1 || ::read(g_go, &byte, 1) < 0)
                ::_exit(2);
        }
        return ::fsync(fd);
    }

    int Reap()
    {
        int status = 0;
        ::waitpid(std::exchange(pid_, -1), &status, 0);
        if (go_ >= 0)
            ::close(std::exchange(go_, -1));
        return status;
    }

    pid_t pid_ = -1;
    int go_ = -1;
    bool midSave_ = false;
};

TEST_F(RegistrySave, WhatKilledWritersLeaveIsRemovedByTheNextSave)
{
    constexpr int kKills = 200;
    for (int i = 0; i < kKills; ++i) {
        WriterMidSave writer("killed-" + std::to_string(i));
        ASSERT_TRUE(writer.midSave()) << i;
        writer.Kill();
        // Its own file; the one its killed predecessor left went when it took the lock.
        ASSERT_EQ(Leftovers(hive_).size(), 1u) << i;
    }

    ASSERT_EQ(SetBytes(key_.get(), "after", REG_SZ, "x"), ERROR_SUCCESS);
    EXPECT_TRUE(Leftovers(hive_).empty());
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(key_.get(), nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);  // none of the killed saves took effect
}

// Whether a process waits for a lock on the file: Linux lists waiters in /proc/locks with "->".
bool SomeoneWaitsToLock(const std::string& path)
{
    const std::string inode = ":" + std::to_string(StatOf(path).st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find(" -> ") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

TEST_F(RegistrySave, ALiveWritersFileIsLeftAlone)
{
    WriterMidSave live("live");
    ASSERT_TRUE(live.midSave());
    ASSERT_EQ(Leftovers(hive_).size(), 1u);
    EXPECT_EQ(GetBytes(key_.get(), "live"), "<error 2>");  // a reader sees the old hive meanwhile

    LONG mine = -1;
    std::thread writer([&] { mine = SetBytes(key_.get(), "mine", REG_SZ, "mine"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!SomeoneWaitsToLock(hive_ + ".lock") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(SomeoneWaitsToLock(hive_ + ".lock"));

    EXPECT_EQ(live.Finish(), 0);  // its temporary file was still there to be renamed
    writer.join();
    EXPECT_EQ(mine, ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(key_.get(), "live"), "live");
    EXPECT_EQ(GetBytes(key_.get(), "mine"), "mine");
    EXPECT_TRUE(Leftovers(hive_).empty());
}

}  // namespace
