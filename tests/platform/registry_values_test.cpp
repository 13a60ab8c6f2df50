// Value calls against the platform's rules: out-parameters start as sentinels and every
// buffer has a guard byte past its end, so that an off-by-one in a size rule shows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "registry_fixture.h"

using namespace qbwin;
using qbtest::GetBytes;
using qbtest::SetBytes;

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;
constexpr std::uint8_t kFill = 0xAA;

// A caller's buffer of a given size, filled with kFill, with one guard byte past its end.
class Buffer {
public:
    explicit Buffer(std::size_t size) : bytes_(size + 1, kFill) {}
    std::uint8_t* data() { return bytes_.data(); }
    DWORD size() const { return static_cast<DWORD>(bytes_.size() - 1); }
    std::string Head(std::size_t n) const { return {reinterpret_cast<const char*>(bytes_.data()), n}; }
    // Everything from offset on, guard included, still as it was filled.
    bool UntouchedFrom(std::size_t offset) const
    {
        for (std::size_t i = offset; i < bytes_.size(); ++i)
            if (bytes_[i] != kFill)
                return false;
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

struct StoredValue {
    const char* name;
    DWORD type;
    std::string bytes;
};

const StoredValue kValues[] = {
    {"SzWithNul", REG_SZ, std::string("text\0", 5)},
    {"SzWithoutNul", REG_SZ, "text"},
    {"Dword", REG_DWORD, std::string("\x2a\0\0\0", 4)},
    {"Binary", REG_BINARY, std::string("\0\xff\x01\x80", 4)},
    {"EmptyBinary", REG_BINARY, ""},
    {"Multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
    {"OddType", 0x12345678, "kept"},
};

class RegistryValues : public qbtest::RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        for (const auto& v : kValues)
            ASSERT_EQ(SetBytes(key_.get(), v.name, v.type, v.bytes), ERROR_SUCCESS) << v.name;
    }
};

TEST_F(RegistryValues, QueryFollowsBufferSizeRules)
{
    for (const auto& v : kValues) {
        SCOPED_TRACE(v.name);
        const DWORD stored = static_cast<DWORD>(v.bytes.size());

        // Size only.
        DWORD type = kSentinel, size = kSentinel;
        EXPECT_EQ(RegQueryValueEx(key_.get(), v.name, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, v.type);
        EXPECT_EQ(size, stored);

        // Exact size and a larger buffer: the bytes as stored, no terminator added.
        for (const std::size_t extra : {0, 3}) {
            Buffer buffer(stored + extra);
            type = kSentinel;
            size = buffer.size();
            EXPECT_EQ(RegQueryValueEx(key_.get(), v.name, &type, buffer.data(), &size), ERROR_SUCCESS);
            EXPECT_EQ(type, v.type);
            EXPECT_EQ(size, stored);
            EXPECT_EQ(buffer.Head(stored), v.bytes);
            EXPECT_TRUE(buffer.UntouchedFrom(stored)) << "extra " << extra;
        }

        // One byte short: the size needed, the buffer left alone.
        if (stored > 0) {
            Buffer buffer(stored - 1);
            type = kSentinel;
            size = buffer.size();
            EXPECT_EQ(RegQueryValueEx(key_.get(), v.name, &type, buffer.data(), &size), ERROR_MORE_DATA);
            EXPECT_EQ(type, v.type);
            EXPECT_EQ(size, stored);
            EXPECT_TRUE(buffer.UntouchedFrom(0));
        }

        // Neither type nor size wanted: only whether the value exists.
        EXPECT_EQ(RegQueryValueEx(key_.get(), v.name, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    }
}

TEST_F(RegistryValues, QueryErrorsLeaveOutputsAlone)
{
    DWORD type = kSentinel, size = kSentinel;
    EXPECT_EQ(RegQueryValueEx(key_.get(), "Missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(type, kSentinel);
    EXPECT_EQ(size, kSentinel);

    Buffer buffer(8);
    EXPECT_EQ(RegQueryValueEx(key_.get(), "Dword", &type, buffer.data(), nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(type, kSentinel);
    EXPECT_TRUE(buffer.UntouchedFrom(0));
}

TEST_F(RegistryValues, NamesAreCaseInsensitiveAndKeepTheirSpelling)
{
    EXPECT_EQ(GetBytes(key_.get(), "dword"), GetBytes(key_.get(), "Dword"));
    ASSERT_EQ(SetBytes(key_.get(), "SZWITHOUTNUL", REG_BINARY, "new"), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(GetBytes(key_.get(), "szwithoutnul", &type), "new");
    EXPECT_EQ(type, REG_BINARY);

    std::array<char, 64> name{};
    DWORD chars = name.size();
    ASSERT_EQ(RegEnumValue(key_.get(), 1, name.data(), &chars, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name.data(), "SzWithoutNul");  // replaced in place, first spelling kept
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(key_.get(), nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(values, std::size(kValues));
}

TEST_F(RegistryValues, DefaultValueHasTheEmptyName)
{
    EXPECT_EQ(RegQueryValueEx(key_.get(), "", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(SetBytes(key_.get(), "", REG_SZ, std::string("default\0", 8)), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(key_.get(), ""), std::string("default\0", 8));
    EXPECT_EQ(GetBytes(key_.get(), "Binary"), std::string("\0\xff\x01\x80", 4));
}

TEST_F(RegistryValues, SetChecksItsData)
{
    EXPECT_EQ(RegSetValueEx(key_.get(), "Null", REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetBytes(key_.get(), "Null"), "<error 2>");
    EXPECT_EQ(RegSetValueEx(key_.get(), "Null", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(key_.get(), "Null"), "");
}

TEST_F(RegistryValues, DeleteValue)
{
    EXPECT_EQ(RegDeleteValue(key_.get(), "DWORD"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(key_.get(), "Dword", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key_.get(), "Dword"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetBytes(key_.get(), "Binary"), std::string("\0\xff\x01\x80", 4));
}

TEST_F(RegistryValues, EnumerationKeepsTheOrderOfCreation)
{
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        std::array<char, 64> name{};
        DWORD chars = name.size(), type = kSentinel, size = kSentinel;
        const LONG rc = RegEnumValue(key_.get(), i, name.data(), &chars, &type, nullptr, &size);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        ASSERT_LT(i, std::size(kValues));
        EXPECT_EQ(chars, std::strlen(kValues[i].name));
        EXPECT_EQ(type, kValues[i].type);
        EXPECT_EQ(size, kValues[i].bytes.size());
        names.push_back(name.data());
    }
    ASSERT_EQ(names.size(), std::size(kValues));
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], kValues[i].name);
}

TEST_F(RegistryValues, EnumerationBufferRules)
{
    // Value 0 is "SzWithNul" (9 characters), 5 bytes of data.
    struct Case {
        DWORD nameChars;
        DWORD dataSize;
        LONG result;
    } cases[] = {
        {10, 5, ERROR_SUCCESS},
        {9, 5, ERROR_MORE_DATA},  // no room for the terminator
        {0, 5, ERROR_MORE_DATA},
        {10, 4, ERROR_MORE_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nameChars << "/" << c.dataSize);
        Buffer name(c.nameChars), data(c.dataSize);
        DWORD chars = c.nameChars, size = c.dataSize, type = kSentinel;
        EXPECT_EQ(RegEnumValue(key_.get(), 0, reinterpret_cast<char*>(name.data()), &chars, &type, data.data(), &size),
                  c.result);
        EXPECT_EQ(type, REG_SZ);
        EXPECT_EQ(size, 5u);
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(chars, 9u);
            EXPECT_EQ(name.Head(10), std::string("SzWithNul\0", 10));
            EXPECT_EQ(data.Head(5), std::string("text\0", 5));
            EXPECT_TRUE(name.UntouchedFrom(10));
            EXPECT_TRUE(data.UntouchedFrom(5));
        } else {
            EXPECT_EQ(chars, c.nameChars);
            EXPECT_TRUE(name.UntouchedFrom(0));
            EXPECT_TRUE(data.UntouchedFrom(0));
        }
    }

    char name[16];
    DWORD chars = sizeof name;
    EXPECT_EQ(RegEnumValue(key_.get(), std::size(kValues), name, &chars, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValue(key_.get(), 0, nullptr, &chars, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryValues, QueryInfoKeyReportsCountsAndMaxima)
{
    qbwin::RegKey sub;
    ASSERT_EQ(sub.Create(key_.get(), "Subkey-Long-Name", "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(sub.Create(key_.get(), "S", "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    DWORD subKeys = kSentinel, maxKey = kSentinel, values = kSentinel, maxName = kSentinel, maxData = kSentinel;
    ASSERT_EQ(RegQueryInfoKey(key_.get(), &subKeys, &maxKey, &values, &maxName, &maxData), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxKey, 16u);
    EXPECT_EQ(values, std::size(kValues));
    EXPECT_EQ(maxName, 12u);  // "SzWithoutNul"
    EXPECT_EQ(maxData, 6u);
    EXPECT_EQ(RegQueryInfoKey(key_.get(), nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
}

}  // namespace
