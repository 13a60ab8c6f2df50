// Shared by the registry tests: a fresh profile with an open test key, and helpers that
// write and read values as raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

class RegistryTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(key_.Create(qbwin::HKEY_CURRENT_USER, kTestKey, "", qbwin::KEY_ALL_ACCESS), qbwin::ERROR_SUCCESS);
    }

    qbwin::RegKey key_;
};

}  // namespace qbtest
