// The hive files: what one process writes, another reads; concurrent writers lose
// nothing; a damaged file is set aside and never overwritten.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "registry_fixture.h"

using namespace qbwin;
using qbtest::GetBytes;
using qbtest::SetBytes;

namespace {

// Runs body in a child process and gives its exit status (-1 when it did not exit).
int InChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());  // no test teardown in the child: the profile belongs to the parent
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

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

}  // namespace
