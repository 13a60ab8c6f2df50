// Registry scripts run in both directions: every construct read back from the hives and
// removed exactly, twice over; the read-only machine hive; scripts that cannot be read;
// a library registering itself from its own resource, from a path with quotes and braces.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qbwin/registrar.h"
#include "registry_dump.h"
#include "registry_fixture.h"

using namespace qbwin;

namespace {

using qbtest::DumpKey;

// Every construct: nested keys, NoRemove, ForceRemove, Delete, named and default values of
// each type, replacements in names and values, %% and a doubled quote.
constexpr std::string_view kScript = R"(
HKCU
{
    NoRemove Software
    {
        ForceRemove QbReg = s 'default text'
        {
            val Name = s 'it''s %NAME%'
            val Expand = e '%%TEMP%%/x'
            val Count = d 42
            val Hex = d 0xFFFFFFFF
            val Bytes = b 00FF10
            val Multi = m 'one\0two'
            'Sub Key %KEY%' = s ''
            {
                Deeper
            }
        }
        Delete Obsolete
        NoRemove Shared
        {
            val Ours = s 'x'
            NoRemove val Kept = d 7
            Ours
        }
    }
}
HKLM
{
    NoRemove Software
    {
        QbReg
        {
            val Machine = d 1
        }
    }
}
)";

class Registrar : public qbtest::RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        // What was there before: a key the script replaces whole, one it deletes, one it
        // shares with another program, and one it never names.
        Put("Software\\QbReg\\Stale", "Old", "left by an old version");
        Put("Software\\Obsolete", "Old", "deleted at registration");
        Put("Software\\Shared", "Foreign", "another program's");
        Put("Software\\Shared\\Foreign", "", "another program's");
        Put("Software\\Other", "Keep", "untouched");
        registrar_.AddReplacement("name", "a 'quoted' {brace} } = value");
        registrar_.AddReplacement("KEY", "{x}");
    }

    static void Put(const std::string& path, std::string_view name, std::string_view text)
    {
        RegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, path, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
        ASSERT_EQ(qbtest::SetBytes(key.get(), name, REG_SZ, std::string(text) + '\0'), ERROR_SUCCESS);
    }

    static std::string Both()
    {
        return DumpKey(HKEY_CURRENT_USER, "Software") + "--\n" + DumpKey(HKEY_LOCAL_MACHINE, "Software");
    }

    qbwin::Registrar registrar_;
};

TEST_F(Registrar, EveryConstructBothDirectionsTwice)
{
    const std::string registered = R"(Software
Software\Other
Software\Other [Keep] 1 untouched\0
Software\QbReg
Software\QbReg [] 1 default text\0
Software\QbReg [Name] 1 it's a 'quoted' {brace} } = value\0
Software\QbReg [Expand] 2 %TEMP%/x\0
Software\QbReg [Count] 4 2a000000
Software\QbReg [Hex] 4 ffffffff
Software\QbReg [Bytes] 3 00ff10
Software\QbReg [Multi] 7 one\0two\0\0
Software\QbReg\Sub Key {x}
Software\QbReg\Sub Key {x} [] 1 \0
Software\QbReg\Sub Key {x}\Deeper
Software\QbTest
Software\Shared
Software\Shared [Foreign] 1 another program's\0
Software\Shared [Ours] 1 x\0
Software\Shared [Kept] 4 07000000
Software\Shared\Foreign
Software\Shared\Foreign [] 1 another program's\0
Software\Shared\Ours
--
Software
Software\QbReg
Software\QbReg [Machine] 4 01000000
)";
    // Unregistered: the script's keys and values are gone, NoRemove keys and values stay,
    // and so does everything the script does not name. What registration replaced or
    // deleted does not come back.
    const std::string unregistered = R"(Software
Software\Other
Software\Other [Keep] 1 untouched\0
Software\QbTest
Software\Shared
Software\Shared [Foreign] 1 another program's\0
Software\Shared [Kept] 4 07000000
Software\Shared\Foreign
Software\Shared\Foreign [] 1 another program's\0
--
Software
)";
    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(registrar_.StringRegister(kScript), S_OK) << "run " << run << ": " << registrar_.LastError();
        EXPECT_EQ(Both(), registered) << "run " << run;
    }
    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(registrar_.StringUnregister(kScript), S_OK) << "run " << run;
        EXPECT_EQ(Both(), unregistered) << "run " << run;
    }
    ASSERT_EQ(registrar_.StringRegister(kScript), S_OK) << "registers again after removal";
    EXPECT_NE(registered.find(DumpKey(HKEY_CURRENT_USER, "Software\\QbReg")), std::string::npos);
}

TEST_F(Registrar, ReadOnlyMachineHive)
{
    ASSERT_EQ(registrar_.StringRegister(kScript), S_OK);
    ASSERT_EQ(registrar_.StringUnregister(kScript), S_OK);
    const std::string before = Both();
    qbtest::WriteFile(profile_.path("platform.conf"), "hklm_readonly = yes\n");

    // The user's block is written; the machine's fails with the registry's own error and
    // what it wrote is taken back (nothing could be). The user's block stays behind.
    EXPECT_EQ(registrar_.StringRegister(kScript), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(registrar_.LastError(), "");
    EXPECT_NE(DumpKey(HKEY_CURRENT_USER, "Software\\QbReg"), "");
    EXPECT_EQ(DumpKey(HKEY_LOCAL_MACHINE, "Software"), "Software\n");

    // Unregistering removes the user's block, then stops at the machine's first key.
    qbtest::WriteFile(profile_.path("platform.conf"), "");
    ASSERT_EQ(registrar_.StringRegister(kScript), S_OK);
    qbtest::WriteFile(profile_.path("platform.conf"), "hklm_readonly = yes\n");
    EXPECT_EQ(registrar_.StringUnregister(kScript), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DumpKey(HKEY_CURRENT_USER, "Software\\QbReg"), "");
    EXPECT_NE(DumpKey(HKEY_LOCAL_MACHINE, "Software\\QbReg"), "");

    qbtest::WriteFile(profile_.path("platform.conf"), "");
    ASSERT_EQ(registrar_.StringUnregister(kScript), S_OK);
    EXPECT_EQ(Both(), before);
}

TEST_F(Registrar, ScriptThatCannotBeReadWritesNothing)
{
    struct Case {
        std::string_view script;
        std::string_view error;
    };
    const Case cases[] = {
        {"HKCU\n{\n    Software\n", "line 4: '}' expected at the end of the script"},
        {"HKU { }", "line 1: 'HKU' is not a hive (HKCR, HKCU or HKLM)"},
        {"HKCU Software { }", "line 1: '{' expected after HKCU, not 'Software'"},
        {"HKCU { val X = q 'a' }", "line 1: 'q' is not a value type (s, e, m, d or b)"},
        {"HKCU { val X = d 12abc }", "line 1: '12abc' is not a DWORD"},
        {"HKCU { val X = d 4294967296 }", "line 1: '4294967296' is not a DWORD"},
        {"HKCU { val X = b 0F0 }", "line 1: '0F0' is not binary data"},
        {"HKCU { val X = b 0G }", "line 1: '0G' is not binary data"},
        {"HKCU {\n K = s 'no end }", "line 2: a quoted text has no closing quote"},
        {"HKCU { K = s '%UNKNOWN%' }", "line 1: no replacement is given for %UNKNOWN%"},
        {"HKCU { K = s 50% }", "line 1: a '%' has no closing '%'"},
        {"HKCU { 'A\\B' }", "line 1: a key name is one key"},
        {"HKCU { '' }", "line 1: a key name is one key"},
        {"HKCU { NoRemove NoRemove K }", "line 1: NoRemove is written twice"},
        {"HKCU { ForceRemove val X = s 'a' }", "line 1: ForceRemove and Delete name a key"},
        {"HKCU { K = }", "line 1: a value type expected, not '}'"},
        {"HKCU { val = s 'a' }", "line 1: a value name expected, not '='"},
        // A fault in a later block: the earlier one is not written either.
        {"HKCU { Software { Good = s 'x' } }\nHKCU { Bad = s }", "line 2: a value expected, not '}'"},
    };
    const std::string before = Both();
    for (const Case& c : cases) {
        for (const bool doRegister : {true, false}) {
            const HRESULT hr = doRegister ? registrar_.StringRegister(c.script) : registrar_.StringUnregister(c.script);
            EXPECT_EQ(hr, DISP_E_EXCEPTION) << c.script;
            EXPECT_TRUE(registrar_.LastError().starts_with(c.error)) << c.script << "\n  gave: " << registrar_.LastError();
        }
        EXPECT_EQ(Both(), before) << c.script;
    }
    EXPECT_EQ(registrar_.StringRegister("HKCU { }"), S_OK);
    EXPECT_EQ(registrar_.LastError(), "") << "a script that was read clears the last error";
}

TEST_F(Registrar, ReplacementsKeepTheirFirstValueAndComeOnlyFromTheMap)
{
    registrar_.AddReplacement("NAME", "second");  // the first value given stays
    ASSERT_EQ(registrar_.StringRegister("HKCU { Software { QbReg { val V = s '%Name%' } } }"), S_OK);
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\QbReg", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(qbtest::GetBytes(key.get(), "V"), std::string("a 'quoted' {brace} } = value") + '\0');

    registrar_.ClearReplacements();
    EXPECT_EQ(registrar_.StringRegister("HKCU { K = s '%NAME%' }"), DISP_E_EXCEPTION);
}

// A library registering itself from its own script, loaded from a path that holds quotes,
// braces and blanks: the path lands in the values whole and the script keeps its shape.
TEST_F(Registrar, LibraryRegistersItselfFromItsResource)
{
    const std::string path = profile_.path("it's {odd} } = path.so");
    std::filesystem::copy_file(QB_REGISTRAR_TEST_LIBRARY, path);
    const HMODULE module = LoadLibrary(path.c_str());
    ASSERT_TRUE(module);
    constexpr std::string_view appId = "{7C1F0B9E-4D2A-4B83-A6E5-2F9C0D1E3B47}";
    const std::string clsid = "CLSID\\{0E4C5F2A-7D31-4C6B-9F52-3A1D2B6C8E90}";
    for (int run = 1; run <= 2; ++run)
        ASSERT_EQ(UpdateRegistryFromResource(module, 100, true, {{"APPID", appId}}), S_OK);
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, clsid),
              clsid + "\n" + clsid + " [] 1 Registrar Test Class\\0\n" +
              clsid + "\\InprocServer32\n" + clsid + "\\InprocServer32 [] 1 " + path + "\\0\n" +
              clsid + "\\InprocServer32 [ThreadingModel] 1 Apartment\\0\n" +
              clsid + "\\ToolboxBitmap32\n" + clsid + "\\ToolboxBitmap32 [] 1 " + path + ", 101\\0\n" +
              clsid + "\\TypeLib\n" + clsid + "\\TypeLib [] 1 {5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45}\\0\n");
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "AppID\\RegistrarTest.DLL"),
              "AppID\\RegistrarTest.DLL\nAppID\\RegistrarTest.DLL [AppID] 1 " + std::string(appId) + "\\0\n");

    for (int run = 1; run <= 2; ++run)
        ASSERT_EQ(UpdateRegistryFromResource(module, 100, false, {{"APPID", appId}}), S_OK);
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "AppID") + DumpKey(HKEY_CLASSES_ROOT, "CLSID"), "AppID\nCLSID\n")
        << "only the NoRemove keys AppID and CLSID stay";

    EXPECT_EQ(UpdateRegistryFromResource(module, 999, true), HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(UpdateRegistryFromResource(module, 100, true), DISP_E_EXCEPTION) << "APPID is not given";
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(UpdateRegistryFromResource(module, 100, true), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

}  // namespace
