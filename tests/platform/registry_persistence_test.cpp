// The hive files: what one process writes, another reads; concurrent writers lose
// nothing; a damaged file, or anything else that is not a hive file, is set aside and never
// overwritten or followed; nothing is created until something is written.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "registry_fixture.h"
#include "support/scoped_env.h"

using namespace qbwin;
using qbtest::GetBytes;
using qbtest::InChild;
using qbtest::SetBytes;

namespace {

// Names and data no text format keeps by accident.
constexpr char kOddNameBytes[] = "q\"uote%25 \\back\0nul\n\x7f\xff";
constexpr char kOddDataBytes[] = "\0\r\n\"%\xff";
const std::string kOddName(kOddNameBytes, sizeof kOddNameBytes - 1);
const std::string kOddData(kOddDataBytes, sizeof kOddDataBytes - 1);

class RegistryPersistence : public qbtest::RegistryTest {};

TEST_F(RegistryPersistence, AFreshProcessReadsWhatWasWritten)
{
    RegKey sub;
    ASSERT_EQ(sub.Create(key_.get(), "Sub\\Odd\x01Key", "Some Class", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(sub.get(), kOddName, 0xFFFFFFFF, kOddData), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(sub.get(), "", REG_SZ, "no terminator"), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key_.get(), "Empty", REG_BINARY, ""), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(HKEY_CURRENT_USER, "AtRoot", REG_DWORD, std::string("\7\0\0\0", 4)), ERROR_SUCCESS);
    const std::string hive = qbtest::ReadFile(qbtest::HivePath(profile_));

    // Another profile holding a copy of the file: the hive is parsed from scratch.
    qbtest::FreshProfile copy;
    std::filesystem::create_directories(copy.path("Registry"));
    qbtest::WriteFile(qbtest::HivePath(copy), hive);
    RegKey read;
    ASSERT_EQ(read.Open(HKEY_CURRENT_USER, "SOFTWARE\\qbtest\\sub\\odd\x01key", KEY_READ), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(GetBytes(read.get(), kOddName, &type), kOddData);
    EXPECT_EQ(type, 0xFFFFFFFFu);
    EXPECT_EQ(GetBytes(read.get(), ""), "no terminator");
    std::string keyClass;
    ASSERT_EQ(RegQueryClass(read.get(), &keyClass), ERROR_SUCCESS);
    EXPECT_EQ(keyClass, "Some Class");
    std::array<char, 32> name{};
    DWORD chars = name.size();
    ASSERT_EQ(RegEnumKeyEx(HKEY_CURRENT_USER, 0, name.data(), &chars), ERROR_SUCCESS);
    EXPECT_STREQ(name.data(), "Software");  // the spelling it was created with
    ASSERT_EQ(read.Open(HKEY_CURRENT_USER, qbtest::kTestKey, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(read.get(), "Empty"), "");
    EXPECT_EQ(GetBytes(HKEY_CURRENT_USER, "AtRoot"), std::string("\7\0\0\0", 4));
}

TEST_F(RegistryPersistence, ReadsAFileInTheDocumentedFormat)
{
    std::filesystem::create_directories(profile_.path("Registry"));
    std::filesystem::copy_file(qbtest::DataPath("registry/valid.reg"), qbtest::HivePath(profile_, "HKLM"));
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Product", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(key.get(), "Path"), std::string("C:\\Mail\0", 8));
    EXPECT_EQ(GetBytes(key.get(), "Size"), std::string("\0\x80\0\0", 4));
    EXPECT_EQ(GetBytes(key.get(), "100% \"quoted\""), "");
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, ""), "root");
    std::string keyClass;
    ASSERT_EQ(RegQueryClass(key.get(), &keyClass), ERROR_SUCCESS);
    EXPECT_EQ(keyClass, "Application Global Data");
}

TEST_F(RegistryPersistence, ChangesByAnotherProcessAreSeen)
{
    ASSERT_EQ(SetBytes(key_.get(), "Shared", REG_SZ, "before"), ERROR_SUCCESS);
    RegKey doomed;
    ASSERT_EQ(doomed.Create(key_.get(), "Doomed", "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(GetBytes(key_.get(), "Shared"), "before");  // cached here now

    const int status = InChild([] {
        RegKey key;
        const bool ok = key.Open(HKEY_CURRENT_USER, qbtest::kTestKey, KEY_ALL_ACCESS) == ERROR_SUCCESS &&
                        SetBytes(key.get(), "Shared", REG_SZ, "after") == ERROR_SUCCESS &&
                        SetBytes(key.get(), "Added", REG_SZ, "new") == ERROR_SUCCESS &&
                        RegDeleteKey(key.get(), "Doomed") == ERROR_SUCCESS;
        return ok ? 0 : 1;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(GetBytes(key_.get(), "Shared"), "after");
    EXPECT_EQ(GetBytes(key_.get(), "Added"), "new");
    EXPECT_EQ(SetBytes(doomed.get(), "v", REG_SZ, "x"), ERROR_KEY_DELETED);
    // And our next write keeps theirs.
    ASSERT_EQ(SetBytes(key_.get(), "Mine", REG_SZ, "mine"), ERROR_SUCCESS);
    EXPECT_EQ(InChild([] {
                  RegKey key;
                  return key.Open(HKEY_CURRENT_USER, qbtest::kTestKey, KEY_READ) == ERROR_SUCCESS &&
                                 GetBytes(key.get(), "Added") == "new" && GetBytes(key.get(), "Mine") == "mine"
                             ? 0
                             : 1;
              }),
              0);
}

TEST_F(RegistryPersistence, ConcurrentWritersLoseNothing)
{
    constexpr int kChildren = 6;
    constexpr int kValuesEach = 40;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char go;
            if (::read(start[0], &go, 1) != 0)  // released together when the parent closes the pipe
                ::_exit(2);
            RegKey key;
            if (key.Open(HKEY_CURRENT_USER, qbtest::kTestKey, KEY_ALL_ACCESS) != ERROR_SUCCESS)
                ::_exit(3);
            for (int v = 0; v < kValuesEach; ++v) {
                const std::string name = "child" + std::to_string(c) + "-" + std::to_string(v);
                if (SetBytes(key.get(), name, REG_SZ, name) != ERROR_SUCCESS)
                    ::_exit(4);
            }
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(key_.get(), nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(values, static_cast<DWORD>(kChildren * kValuesEach));
    for (int c = 0; c < kChildren; ++c)
        for (int v = 0; v < kValuesEach; ++v) {
            const std::string name = "child" + std::to_string(c) + "-" + std::to_string(v);
            EXPECT_EQ(GetBytes(key_.get(), name), name);
        }
    EXPECT_FALSE(std::filesystem::exists(qbtest::HivePath(profile_) + ".damaged-1"));
}

TEST(RegistryDamagedHive, IsSetAsideReportedOnceAndReplaced)
{
    const char* fixtures[] = {"truncated.reg", "garbage.bin", "hand-edited.reg", "future-version.reg", "empty.reg"};
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        qbtest::FreshProfile profile;
        const std::string original = qbtest::ReadFile(qbtest::DataPath(std::string("registry/") + fixture));
        const std::string hive = qbtest::HivePath(profile);
        std::filesystem::create_directories(profile.path("Registry"));
        qbtest::WriteFile(hive + ".damaged-1", "an earlier one");
        qbtest::WriteFile(hive, original);

        testing::internal::CaptureStderr();
        HKEY missing{};
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
        RegKey key;
        EXPECT_EQ(key.Create(HKEY_CURRENT_USER, qbtest::kTestKey, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
        EXPECT_EQ(SetBytes(key.get(), "Fresh", REG_SZ, "yes"), ERROR_SUCCESS);
        EXPECT_EQ(GetBytes(key.get(), "Fresh"), "yes");
        const std::string reported = testing::internal::GetCapturedStderr();

        EXPECT_EQ(qbtest::ReadFile(hive + ".damaged-2"), original);
        EXPECT_EQ(qbtest::ReadFile(hive + ".damaged-1"), "an earlier one");
        EXPECT_FALSE(std::filesystem::exists(hive + ".damaged-3"));
        const auto first = reported.find(".damaged-2");
        EXPECT_NE(first, std::string::npos) << reported;
        EXPECT_EQ(reported.find("damaged", reported.find('\n') + 1), std::string::npos) << reported;
    }
}

TEST(RegistryDamagedHive, AWriterNeverOverwritesIt)
{
    qbtest::FreshProfile profile;
    const std::string hive = qbtest::HivePath(profile, "HKCR");
    std::filesystem::create_directories(profile.path("Registry"));
    const std::string original = qbtest::ReadFile(qbtest::DataPath("registry/truncated.reg"));
    qbtest::WriteFile(hive, original);

    testing::internal::CaptureStderr();
    EXPECT_EQ(SetBytes(HKEY_CLASSES_ROOT, "First", REG_SZ, "call"), ERROR_SUCCESS);  // a write is the first call
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(qbtest::ReadFile(hive + ".damaged-1"), original);
    EXPECT_EQ(GetBytes(HKEY_CLASSES_ROOT, "First"), "call");
}

// Whatever stands at a hive's name in place of a hive file is looked at, never followed,
// waited on or read without end: it is reported once, kept aside as a damaged hive is, and a
// fresh hive works in its place. The calls run in a child under an alarm, so a call that
// hangs or reads for ever fails the test instead of stalling it.
TEST(RegistryNotAHive, IsReportedOnceKeptAsideAndNeverFollowed)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& hive, const std::string& elsewhere)> plant;
        mode_t type;  // of what is kept aside
    } const cases[] = {
        {"a FIFO", [](const std::string& hive, const std::string&) { ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0); },
         S_IFIFO},
        {"a link to /dev/zero",
         [](const std::string& hive, const std::string&) { ASSERT_EQ(::symlink("/dev/zero", hive.c_str()), 0); },
         S_IFLNK},
        {"a link to a hive elsewhere",
         [](const std::string& hive, const std::string& elsewhere) {
             std::filesystem::copy_file(qbtest::DataPath("registry/valid.reg"), elsewhere);
             ASSERT_EQ(::symlink(elsewhere.c_str(), hive.c_str()), 0);
         },
         S_IFLNK},
        {"a dangling link",
         [](const std::string& hive, const std::string& elsewhere) {
             ASSERT_EQ(::symlink(elsewhere.c_str(), hive.c_str()), 0);
         },
         S_IFLNK},
        {"a folder", [](const std::string& hive, const std::string&) { ASSERT_EQ(::mkdir(hive.c_str(), 0700), 0); },
         S_IFDIR},
        // It would parse if it were read whole: only the bound on its size keeps it out.
        {"a file too large to be a hive",
         [](const std::string& hive, const std::string&) {
             std::string text = "qbwin-hive 1\n#";
             text.resize(17 << 20, 'x');
             qbtest::WriteFile(hive, text + "\nvalue \"Huge\" 1 78\nend\n");
         },
         S_IFREG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qbtest::FreshProfile profile;
        const std::string hive = qbtest::HivePath(profile);
        const std::string elsewhere = profile.path("elsewhere.reg");
        std::filesystem::create_directories(profile.path("Registry"));
        c.plant(hive, elsewhere);
        const std::string target = qbtest::ReadFile(elsewhere);

        testing::internal::CaptureStderr();
        const int status = InChild([] {
            HKEY missing{};
            RegKey key;
            const bool ok = RegOpenKeyEx(HKEY_CURRENT_USER, "Software", KEY_READ, &missing) == ERROR_FILE_NOT_FOUND &&
                            GetBytes(HKEY_CURRENT_USER, "Huge") == "<error 2>" &&
                            key.Create(HKEY_CURRENT_USER, qbtest::kTestKey, "", KEY_ALL_ACCESS) == ERROR_SUCCESS &&
                            SetBytes(key.get(), "Fresh", REG_SZ, "yes") == ERROR_SUCCESS &&
                            GetBytes(key.get(), "Fresh") == "yes";
            return ok ? 0 : 1;
        });
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0);

        struct stat aside {};
        ASSERT_EQ(::lstat((hive + ".damaged-1").c_str(), &aside), 0);
        EXPECT_EQ(aside.st_mode & S_IFMT, c.type);
        struct stat now {};
        ASSERT_EQ(::lstat(hive.c_str(), &now), 0);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_EQ(qbtest::ReadFile(elsewhere), target);  // not written through the link, nor created
        EXPECT_EQ(std::filesystem::exists(elsewhere), !target.empty());
        RegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, qbtest::kTestKey, KEY_READ), ERROR_SUCCESS);
        EXPECT_EQ(GetBytes(key.get(), "Fresh"), "yes");

        const auto first = reported.find("qbwin: registry hive " + hive);
        EXPECT_NE(first, std::string::npos) << reported;
        EXPECT_EQ(reported.find("qbwin:", first + 1), std::string::npos) << reported;
    }
}

// Reading creates nothing, not even the profile folder; the first change makes it, private.
TEST(RegistryProfileFolder, IsMadeByTheFirstChangeAndNeverByReads)
{
    qbtest::FreshProfile base;
    const std::string dir = base.path("new/profile");
    qbtest::ScopedEnv profileEnv("QB_PROFILE", dir);

    HKEY key{};
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, qbtest::kTestKey, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "", "", 0, KEY_READ, &key, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(HKEY_CLASSES_ROOT, ""), "<error 2>");
    std::array<char, 8> name{};
    DWORD chars = name.size();
    EXPECT_EQ(RegEnumKeyEx(HKEY_CURRENT_USER, 0, name.data(), &chars), ERROR_NO_MORE_ITEMS);
    DWORD values = 1;
    EXPECT_EQ(RegQueryInfoKey(HKEY_CURRENT_USER, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(values, 0u);
    EXPECT_FALSE(std::filesystem::exists(base.path("new")));

    RegKey created;
    ASSERT_EQ(created.Create(HKEY_CURRENT_USER, qbtest::kTestKey, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(created.get(), "v", REG_SZ, "x"), ERROR_SUCCESS);
    for (const std::string& folder : {dir, dir + "/Registry"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_EQ(GetBytes(created.get(), "v"), "x");
}

}  // namespace
