#include <gtest/gtest.h>

#include <string>

#include "qbwin/registry.h"
#include "settings/Config.h"
#include "support/fresh_profile.h"

using namespace qbwin;

namespace {

const char* const kKeyPath = "Software\\Quillbrook\\Quillbrook for Outlook";

// Direct registry access, to see what the settings store wrote and to plant values.
struct SettingsKey {
    explicit SettingsKey(const std::string& sub = "")
    {
        const std::string path = sub.empty() ? kKeyPath : std::string(kKeyPath) + "\\" + sub;
        open = key.Open(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS) == ERROR_SUCCESS;
    }
    static void Create() { RegKey k; k.Create(HKEY_CURRENT_USER, kKeyPath, "", KEY_ALL_ACCESS); }

    bool Has(const char* name) { return RegQueryValueEx(key.get(), name, nullptr, nullptr, nullptr) == ERROR_SUCCESS; }
    std::string Raw(const char* name, DWORD* type = nullptr)
    {
        DWORD size = 0;
        if (RegQueryValueEx(key.get(), name, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return "<absent>";
        std::string data(size, '\0');
        RegQueryValueEx(key.get(), name, type, reinterpret_cast<std::uint8_t*>(data.data()), &size);
        return data;
    }
    void Put(const char* name, DWORD type, const std::string& bytes)
    {
        RegSetValueEx(key.get(), name, type, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                      static_cast<DWORD>(bytes.size()));
    }
    void PutDword(const char* name, DWORD value) { Put(name, REG_DWORD, std::string(reinterpret_cast<char*>(&value), 4)); }

    RegKey key;
    bool open = false;
};

SettingsKey Planted()
{
    SettingsKey::Create();
    return SettingsKey();
}

class SettingsTest : public qbtest::ProfileTest {
protected:
    void SetUp() override { g_strHost = kSandboxHost; }
};

}  // namespace

TEST_F(SettingsTest, FreshProfileConstructionStoresTheSandboxHost)
{
    ASSERT_FALSE(SettingsKey().open);
    CConfig config;
    SettingsKey key;
    ASSERT_TRUE(key.open);
    EXPECT_EQ(key.Raw("Host"), std::string(kSandboxHost) + '\0');
    EXPECT_EQ(g_strHost, kSandboxHost);
    EXPECT_EQ(g_strServicePath, "/documents/Services/Ledgerquick/v2/Ledgerquick.svc");
    EXPECT_FALSE(key.Has("ServicePortPath"));
    EXPECT_FALSE(SettingsKey("Advanced").open);

    RegKey vendor;
    ASSERT_EQ(vendor.Open(HKEY_CURRENT_USER, "Software\\Quillbrook", KEY_READ), ERROR_SUCCESS);
    std::string keyClass;
    ASSERT_EQ(RegQueryClass(key.key.get(), &keyClass), ERROR_SUCCESS);
    EXPECT_EQ(keyClass, "Application Global Data");
}

TEST_F(SettingsTest, StoredHostBecomesTheCurrentHost)
{
    Planted().Put("Host", REG_SZ, std::string("other.quillbrook.test") + '\0');
    CConfig config;
    EXPECT_EQ(g_strHost, "other.quillbrook.test");
    std::string host = "preset";
    config.LoadHost(host);
    EXPECT_EQ(host, "other.quillbrook.test");
}

TEST_F(SettingsTest, ServiceUrls)
{
    CConfig config;
    std::string url;
    ASSERT_EQ(config.GetServiceUrl(url, "Documents/Services/Ledgerquick/v2/Ledgerquick.svc/ListTemplates/text"), S_OK);
    EXPECT_EQ(url, std::string("https://") + kSandboxHost +
                       "/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/ListTemplates/text");
    EXPECT_FALSE(SettingsKey().Has("ServicePortPath"));

    ASSERT_EQ(config.GetServiceUrl(url, ""), S_OK);
    EXPECT_EQ(url, std::string("https://") + kSandboxHost + "/");

    // Without a path the default path is written back; it begins with a slash of its own.
    ASSERT_EQ(config.GetServiceUrl(url), S_OK);
    EXPECT_EQ(url, std::string("https://") + kSandboxHost + "//documents/Services/Ledgerquick/v2/Ledgerquick.svc");
    EXPECT_EQ(SettingsKey().Raw("ServicePortPath"), "/documents/Services/Ledgerquick/v2/Ledgerquick.svc" + std::string(1, '\0'));

    SettingsKey().Put("ServicePortPath", REG_SZ, "custom/path");
    ASSERT_EQ(config.GetServiceUrl(url), S_OK);
    EXPECT_EQ(url, std::string("https://") + kSandboxHost + "/custom/path");
}

TEST_F(SettingsTest, ServiceUrlWritesBackAMissingHostWithoutChangingTheCurrentHost)
{
    CConfig config;
    RegDeleteValue(SettingsKey().key.get(), "Host");
    g_strHost = "current.quillbrook.test";
    std::string url;
    ASSERT_EQ(config.GetServiceUrl(url, "x"), S_OK);
    EXPECT_EQ(url, "https://current.quillbrook.test/x");
    EXPECT_EQ(SettingsKey().Raw("Host"), std::string("current.quillbrook.test") + '\0');
    EXPECT_EQ(g_strHost, "current.quillbrook.test");
}

TEST_F(SettingsTest, SslSwitchChoosesPortAndScheme)
{
    struct Case { const char* label; int ssl; std::uint16_t port; const char* scheme; } cases[] = {
        {"absent", -1, 443, "https://"}, {"0", 0, 80, "http://"}, {"1", 1, 443, "https://"}, {"2", 2, 443, "https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qbtest::FreshProfile profile;
        if (c.ssl >= 0)
            Planted().PutDword("SSL", static_cast<DWORD>(c.ssl));
        CConfig config;
        EXPECT_EQ(config.GetPort(), c.port);
        std::string url;
        ASSERT_EQ(config.GetServiceUrl(url, "p"), S_OK);
        EXPECT_EQ(url.rfind(c.scheme, 0), 0u) << url;
    }
}

TEST_F(SettingsTest, LogXmlIsWrittenBackAndReturnedAsStored)
{
    {
        CConfig config;
        EXPECT_EQ(config.GetLogXML(), 0u);
        SettingsKey advanced("Advanced");
        ASSERT_TRUE(advanced.open);
        DWORD type = 0;
        EXPECT_EQ(advanced.Raw("LogXML", &type), std::string(4, '\0'));
        EXPECT_EQ(type, REG_DWORD);
    }
    for (DWORD stored : {1u, 2u}) {
        SettingsKey("Advanced").PutDword("LogXML", stored);
        CConfig config;
        EXPECT_EQ(config.GetLogXML(), stored);
    }
}

TEST_F(SettingsTest, TextValuesOfAnyLengthReadWhole)
{
    SettingsKey key = Planted();
    CConfig config;
    for (std::size_t length : {0u, 1u, 255u, 256u, 1000u, 70000u}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'g');
        config.SetString("Long", text);
        std::string out = "preset";
        ASSERT_EQ(config.GetString("Long", out), S_OK);
        EXPECT_EQ(out, text);
    }
    // Seven or more gateways no longer fit 255 characters.
    std::string gateways;
    for (int i = 0; i < 9; ++i)
        gateways += "{556AF6A3-D471-46B5-829F-1410669E304" + std::to_string(i) + "}\t";
    config.SetString("Gateways", gateways);
    std::string out;
    ASSERT_EQ(config.GetString("Gateways", out), S_OK);
    EXPECT_EQ(out, gateways);
}

TEST_F(SettingsTest, TextReadsStopAtTheFirstNulWhateverTheStoredForm)
{
    SettingsKey key = Planted();
    struct Case { const char* label; DWORD type; std::string bytes; std::string text; } cases[] = {
        {"with NUL", REG_SZ, std::string("abc\0", 4), "abc"},
        {"without NUL", REG_SZ, "abc", "abc"},
        {"embedded NUL", REG_SZ, std::string("ab\0cd", 5), "ab"},
        {"binary type", REG_BINARY, "xyz", "xyz"},
        {"empty", REG_SZ, "", ""},
    };
    CConfig config;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        key.Put("Text", c.type, c.bytes);
        std::string out = "preset";
        ASSERT_EQ(config.GetString("Text", out), S_OK);
        EXPECT_EQ(out, c.text);
    }
}

TEST_F(SettingsTest, FailedReadsLeaveTheOutputUnchanged)
{
    CConfig config;
    std::string text = "keep";
    EXPECT_EQ(config.GetString("Missing", text), E_FAIL);
    EXPECT_EQ(text, "keep");
    DWORD number = 7;
    EXPECT_EQ(config.GetDword("Missing", number), E_FAIL);
    EXPECT_EQ(number, 7u);
    SettingsKey().Put("Wide", REG_BINARY, "12345");
    EXPECT_EQ(config.GetDword("Wide", number), E_FAIL);
    EXPECT_EQ(number, 7u);
}

TEST_F(SettingsTest, NumbersAndBinaries)
{
    CConfig config;
    config.SetDword("MakeReceipt", 0);
    DWORD number = 1;
    ASSERT_EQ(config.GetDword("MakeReceipt", number), S_OK);
    EXPECT_EQ(number, 0u);

    // Any stored type of four bytes reads as a number.
    SettingsKey().Put("Typed", REG_SZ, std::string("\x01\x02\0\0", 4));
    ASSERT_EQ(config.GetDword("Typed", number), S_OK);
    EXPECT_EQ(number, 0x0201u);

    const std::uint8_t bytes[] = {1, 0, 2, 0, 3};
    config.SetBinary("Blob", bytes, sizeof bytes);
    std::uint8_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 0xAA);
    DWORD length = sizeof buffer;
    ASSERT_EQ(config.GetBinary("Blob", buffer, length), S_OK);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::string(buffer, buffer + 8), std::string("\1\0\2\0\3\0\0\0", 8));

    length = 4;
    std::fill(std::begin(buffer), std::end(buffer), 0xAA);
    EXPECT_EQ(config.GetBinary("Blob", buffer, length), E_FAIL);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(buffer[4], 0xAA);  // zeroed over the given length only
}

TEST_F(SettingsTest, ReadsCreateTheKey)
{
    CConfig config;
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, kKeyPath), ERROR_SUCCESS);
    ASSERT_FALSE(SettingsKey().open);
    std::string out;
    EXPECT_EQ(config.GetString("Anything", out), E_FAIL);
    EXPECT_TRUE(SettingsKey().open);
}

TEST_F(SettingsTest, CommandBarStateStopsAtTheFirstMissingValue)
{
    SettingsKey key = Planted();
    key.PutDword("CmdBarTop", 10);
    key.PutDword("CmdBarLeft", 20);
    CConfig config;
    CCmdBarState state;
    EXPECT_EQ(config.GetCmdBarState(state), E_FAIL);
    EXPECT_EQ(state.Top, 10);
    EXPECT_EQ(state.Left, 20);
    EXPECT_EQ(state.Position, -1);
    EXPECT_EQ(state.RowIndex, -1);
    EXPECT_EQ(state.Visible, 0);

    key.PutDword("CmdBarPos", 1);
    key.PutDword("CmdBarRowIndex", 2);
    key.PutDword("CmdBarVisible", 1);
    EXPECT_EQ(config.GetCmdBarState(state), S_OK);
    EXPECT_EQ(state.Position, 1);
    EXPECT_EQ(state.RowIndex, 2);
    EXPECT_EQ(state.Visible, 1);
}

TEST_F(SettingsTest, InstallDirIsTheRegisteredPathWithoutTheModuleName)
{
    CConfig config;
    std::string dir = "preset";
    EXPECT_EQ(config.GetInstallDir(dir), E_FAIL);
    EXPECT_EQ(dir, "");

    const std::string sub = "CLSID\\{70F2E603-48A4-4df7-B60A-AA85C4B70C7B}\\InprocServer32";
    struct Case { std::string registered; std::string dir; } cases[] = {
        {"/opt/quillbrook/lib/libQuillpost.so", "/opt/quillbrook/lib/"},
        {"/opt/quillbrook/lib/other.so", "/opt/quillbrook/lib/other.so"},
        {"/opt/quillbrook/lib/LIBQUILLPOST.SO", "/opt/quillbrook/lib/LIBQUILLPOST.SO"},
    };
    for (const Case& c : cases) {
        RegKey key;
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, sub, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
        const std::string data = c.registered + '\0';
        RegSetValueEx(key.get(), "", REG_SZ, reinterpret_cast<const std::uint8_t*>(data.data()),
                      static_cast<DWORD>(data.size()));
        ASSERT_EQ(config.GetInstallDir(dir), S_OK);
        EXPECT_EQ(dir, c.dir);
    }
}
