// Key calls against the platform's rules: paths, classes, enumeration order, deleting,
// access rights and the life of handles.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "registry_fixture.h"

using namespace qbwin;
using qbtest::GetBytes;
using qbtest::SetBytes;

namespace {

constexpr HKEY kSentinelKey{0xdeadbeef};

std::vector<std::string> SubkeyNames(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        std::array<char, 256> name{};
        DWORD chars = name.size();
        const LONG rc = RegEnumKeyEx(key, i, name.data(), &chars);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            return names;
        }
        names.push_back(name.data());
    }
}

using RegistryKeys = qbtest::RegistryTest;

TEST_F(RegistryKeys, CreateReportsDispositionAndKeepsTheFirstClass)
{
    RegKey key;
    DWORD disposition = 0xdeadbeef;
    ASSERT_EQ(key.Create(key_.get(), "Outer\\Inner", "Application Global Data", KEY_ALL_ACCESS, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(key.Create(key_.get(), "OUTER\\inner", "Other", KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    std::string keyClass = "sentinel";
    ASSERT_EQ(RegQueryClass(key.get(), &keyClass), ERROR_SUCCESS);
    EXPECT_EQ(keyClass, "Application Global Data");
    RegKey outer;
    ASSERT_EQ(outer.Open(key_.get(), "Outer", KEY_READ), ERROR_SUCCESS);  // made on the way
    ASSERT_EQ(RegQueryClass(outer.get(), &keyClass), ERROR_SUCCESS);
    EXPECT_EQ(keyClass, "");
}

TEST_F(RegistryKeys, PathSeparators)
{
    struct Case {
        const char* create;
        const char* open;
        LONG result;
    } cases[] = {
        {"A\\B", "a\\b", ERROR_SUCCESS},
        {"C\\D\\", "C\\D", ERROR_SUCCESS},       // trailing separators are ignored
        {"E\\\\F", "E\\F\\\\", ERROR_SUCCESS},   // and doubled ones
        {"\\G", "\\G", ERROR_BAD_PATHNAME},      // a leading one is refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.create);
        HKEY created = kSentinelKey, opened = kSentinelKey;
        EXPECT_EQ(RegCreateKeyEx(key_.get(), c.create, "", 0, KEY_ALL_ACCESS, &created, nullptr), c.result);
        EXPECT_EQ(RegOpenKeyEx(key_.get(), c.open, KEY_READ, &opened), c.result);
        if (c.result != ERROR_SUCCESS) {
            EXPECT_EQ(created, HKEY{});
            EXPECT_EQ(opened, HKEY{});
        }
        RegCloseKey(created);
        RegCloseKey(opened);
    }
    EXPECT_EQ(SubkeyNames(key_.get()), (std::vector<std::string>{"A", "C", "E"}));
}

TEST_F(RegistryKeys, OpenMissingAndOpenSelf)
{
    HKEY key = kSentinelKey;
    EXPECT_EQ(RegOpenKeyEx(key_.get(), "Missing", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, HKEY{});
    EXPECT_EQ(RegOpenKeyEx(key_.get(), "x", KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

    // An empty path is a second handle to the same key.
    RegKey self;
    ASSERT_EQ(self.Open(key_.get(), "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_NE(self.get(), key_.get());
    ASSERT_EQ(SetBytes(self.get(), "Via", REG_BINARY, "self"), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(key_.get(), "Via"), "self");
}

TEST_F(RegistryKeys, EnumerationIsSortedWithoutRegardToCase)
{
    for (const char* name : {"b", "_x", "C", "A"}) {
        RegKey sub;
        ASSERT_EQ(sub.Create(key_.get(), name, "", KEY_READ), ERROR_SUCCESS);
    }
    // Compared as upper case: '_' sorts after the letters.
    EXPECT_EQ(SubkeyNames(key_.get()), (std::vector<std::string>{"A", "b", "C", "_x"}));

    std::array<char, 4> name;
    name.fill('#');
    for (const DWORD small : {0u, 2u}) {  // "_x" needs 3 with its terminator
        DWORD chars = small;
        EXPECT_EQ(RegEnumKeyEx(key_.get(), 3, name.data(), &chars), ERROR_MORE_DATA);
        EXPECT_EQ(chars, small);
        EXPECT_EQ(std::string(name.data(), name.size()), "####");
    }
    DWORD chars = 3;
    ASSERT_EQ(RegEnumKeyEx(key_.get(), 3, name.data(), &chars), ERROR_SUCCESS);
    EXPECT_EQ(chars, 2u);
    EXPECT_EQ(std::string(name.data(), name.size()), std::string("_x\0#", 4));
    EXPECT_EQ(RegEnumKeyEx(key_.get(), 4, name.data(), &chars), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryKeys, DeleteKeyRefusesAKeyWithSubkeys)
{
    RegKey leaf;
    ASSERT_EQ(leaf.Create(key_.get(), "Parent\\Leaf", "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(key_.get(), "Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(key_.get(), "parent\\LEAF"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(key_.get(), "Parent\\Leaf"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(key_.get(), "\\Parent"), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegDeleteKey(key_.get(), "Parent"), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(key_.get()), std::vector<std::string>{});
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);  // a hive's root stays

    // An empty path deletes the handle's own key.
    RegKey self;
    ASSERT_EQ(self.Create(key_.get(), "Self", "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(self.get(), ""), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(key_.get()), std::vector<std::string>{});
}

TEST_F(RegistryKeys, DeleteTree)
{
    RegKey deep;
    ASSERT_EQ(deep.Create(key_.get(), "Tree\\A\\B", "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(deep.get(), "v", REG_SZ, "x"), ERROR_SUCCESS);
    RegKey tree;
    ASSERT_EQ(tree.Open(key_.get(), "Tree", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(tree.get(), "top", REG_SZ, "y"), ERROR_SUCCESS);
    RegKey sibling;
    ASSERT_EQ(sibling.Create(key_.get(), "Sibling", "", KEY_ALL_ACCESS), ERROR_SUCCESS);

    // An empty path empties the key but keeps it.
    ASSERT_EQ(RegDeleteTree(tree.get(), ""), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(tree.get()), std::vector<std::string>{});
    EXPECT_EQ(GetBytes(tree.get(), "top"), "<error 2>");
    EXPECT_EQ(GetBytes(deep.get(), "v"), "<error 1018>");
    ASSERT_EQ(SetBytes(tree.get(), "again", REG_SZ, "z"), ERROR_SUCCESS);

    ASSERT_EQ(RegDeleteTree(key_.get(), "TREE"), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(tree.get(), "again"), "<error 1018>");
    EXPECT_EQ(RegDeleteTree(key_.get(), "Tree"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SubkeyNames(key_.get()), std::vector<std::string>{"Sibling"});
    EXPECT_EQ(SetBytes(sibling.get(), "alive", REG_SZ, "1"), ERROR_SUCCESS);
}

TEST_F(RegistryKeys, AccessRightsOfAHandle)
{
    ASSERT_EQ(SetBytes(key_.get(), "Value", REG_SZ, "v"), ERROR_SUCCESS);
    RegKey sub;
    ASSERT_EQ(sub.Create(key_.get(), "Existing", "", KEY_READ), ERROR_SUCCESS);

    RegKey reader;
    ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, qbtest::kTestKey, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(reader.get(), "Value"), "v");
    EXPECT_EQ(SetBytes(reader.get(), "Value", REG_SZ, "w"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(reader.get(), "Value"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(reader.get(), "Existing"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(reader.get(), ""), ERROR_ACCESS_DENIED);
    HKEY created = kSentinelKey;
    EXPECT_EQ(RegCreateKeyEx(reader.get(), "New", "", 0, KEY_ALL_ACCESS, &created, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(created, HKEY{});
    EXPECT_EQ(sub.Create(reader.get(), "Existing", "", KEY_READ), ERROR_SUCCESS);  // opening is not creating
    EXPECT_EQ(GetBytes(key_.get(), "Value"), "v");

    RegKey writer;
    ASSERT_EQ(writer.Open(HKEY_CURRENT_USER, qbtest::kTestKey, KEY_SET_VALUE), ERROR_SUCCESS);
    EXPECT_EQ(SetBytes(writer.get(), "Value", REG_SZ, "w"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(writer.get(), "Value", nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    std::array<char, 16> name{};
    DWORD chars = name.size();
    EXPECT_EQ(RegEnumKeyEx(writer.get(), 0, name.data(), &chars), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetBytes(key_.get(), "Value"), "w");
}

TEST_F(RegistryKeys, StaleAndForeignHandles)
{
    HKEY key{};
    ASSERT_EQ(RegOpenKeyEx(key_.get(), "", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetBytes(key, "v", REG_SZ, "x"), ERROR_INVALID_HANDLE);

    // The slot is reused, the old handle stays dead.
    HKEY reused{};
    ASSERT_EQ(RegOpenKeyEx(key_.get(), "", KEY_ALL_ACCESS, &reused), ERROR_SUCCESS);
    EXPECT_NE(reused, key);
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(reused), ERROR_SUCCESS);

    for (const HKEY foreign : {HKEY{}, HKEY{1}, HKEY{0x7fffffff}, HKEY{0x80000003}, kSentinelKey}) {
        SCOPED_TRACE(foreign.value);
        EXPECT_EQ(RegCloseKey(foreign), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueEx(foreign, "v", nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        HKEY out = kSentinelKey;
        EXPECT_EQ(RegOpenKeyEx(foreign, "", KEY_READ, &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(out, HKEY{});
    }
}

TEST_F(RegistryKeys, HandleToADeletedKey)
{
    RegKey doomed;
    ASSERT_EQ(doomed.Create(key_.get(), "Doomed", "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(key_.get(), "Doomed"), ERROR_SUCCESS);
    EXPECT_EQ(SetBytes(doomed.get(), "v", REG_SZ, "x"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueEx(doomed.get(), "v", nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    HKEY child = kSentinelKey;
    EXPECT_EQ(RegCreateKeyEx(doomed.get(), "Child", "", 0, KEY_ALL_ACCESS, &child, nullptr), ERROR_KEY_DELETED);

    // A new key of the same name is another key.
    RegKey again;
    ASSERT_EQ(again.Create(key_.get(), "Doomed", "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(SetBytes(doomed.get(), "v", REG_SZ, "x"), ERROR_KEY_DELETED);
    EXPECT_EQ(SubkeyNames(again.get()), std::vector<std::string>{});
    EXPECT_EQ(RegCloseKey(doomed.release()), ERROR_SUCCESS);
}

TEST_F(RegistryKeys, PredefinedHivesStayOpen)
{
    for (const HKEY hive : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        EXPECT_EQ(RegCloseKey(hive), ERROR_SUCCESS);
        EXPECT_EQ(SetBytes(hive, "Root", REG_DWORD, std::string("\1\0\0\0", 4)), ERROR_SUCCESS);
        EXPECT_EQ(GetBytes(hive, "Root"), std::string("\1\0\0\0", 4));
    }
    // The hives are separate.
    ASSERT_EQ(RegDeleteValue(HKEY_CLASSES_ROOT, "Root"), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, "Root"), std::string("\1\0\0\0", 4));
    RegKey held(HKEY_CURRENT_USER);  // a holder of a hive closes it harmlessly
}

TEST_F(RegistryKeys, ReadOnlyLocalMachine)
{
    constexpr std::string_view path = "Software\\Quillbrook\\Quillbrook for Outlook";
    RegKey writable;
    ASSERT_EQ(writable.Create(HKEY_LOCAL_MACHINE, path, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(writable.get(), "Path", REG_SZ, "C:\\Mail"), ERROR_SUCCESS);
    qbtest::WriteFile(profile_.path("platform.conf"), "# as for a user without admin rights\nhklm_readonly = yes\n");

    RegKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, path, "", KEY_WRITE), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\New", "", KEY_READ), ERROR_ACCESS_DENIED);
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, path, "", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(key.get(), "Path"), "C:\\Mail");

    EXPECT_EQ(SetBytes(writable.get(), "Path", REG_SZ, "D:"), ERROR_ACCESS_DENIED);  // opened before the switch
    EXPECT_EQ(RegDeleteValue(writable.get(), "Path"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetBytes(HKEY_LOCAL_MACHINE, "Root", REG_SZ, "x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, path), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetBytes(key.get(), "Path"), "C:\\Mail");

    // Only the machine hive is read-only.
    RegKey user;
    ASSERT_EQ(user.Create(HKEY_CURRENT_USER, path, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(SetBytes(user.get(), "Path", REG_SZ, "D:"), ERROR_SUCCESS);
}

}  // namespace
