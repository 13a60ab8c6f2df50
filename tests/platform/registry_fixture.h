// Shared by the registry tests: a fresh profile with an open test key, helpers that write
// and read values as raw bytes, and one that runs a body in another process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "qbwin/registry.h"
#include "support/fresh_profile.h"

namespace qbtest {

inline constexpr std::string_view kTestKey = "Software\\QbTest";

inline qbwin::LONG SetBytes(qbwin::HKEY key, std::string_view name, qbwin::DWORD type, std::string_view bytes)
{
    return qbwin::RegSetValueEx(key, name, type, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<qbwin::DWORD>(bytes.size()));
}

// The value's bytes, or "<error n>".
inline std::string GetBytes(qbwin::HKEY key, std::string_view name, qbwin::DWORD* type = nullptr)
{
    qbwin::DWORD size = 0;
    qbwin::LONG rc = qbwin::RegQueryValueEx(key, name, nullptr, nullptr, &size);
    std::string out(size, '\0');
    if (rc == qbwin::ERROR_SUCCESS)
        rc = qbwin::RegQueryValueEx(key, name, type, reinterpret_cast<std::uint8_t*>(out.data()), &size);
    if (rc != qbwin::ERROR_SUCCESS)
        return "<error " + std::to_string(rc) + ">";
    out.resize(size);
    return out;
}

inline std::string HivePath(const FreshProfile& profile, std::string_view hive = "HKCU")
{
    return profile.path("Registry/" + std::string(hive) + ".reg");
}

// Runs body in a child process and gives its exit status; -1 when it did not exit, as when
// the alarm ends a call that hangs.
inline int InChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        ::_exit(body());  // no test teardown in the child: the profile belongs to the parent
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class RegistryTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(key_.Create(qbwin::HKEY_CURRENT_USER, kTestKey, "", qbwin::KEY_ALL_ACCESS), qbwin::ERROR_SUCCESS);
    }

    qbwin::RegKey key_;
};

}  // namespace qbtest
