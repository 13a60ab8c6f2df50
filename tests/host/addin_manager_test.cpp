// The add-in manager against a registered test add-in: the lifecycle in the client's order for
// each version, LoadBehavior, add-ins that cannot be loaded, created or connected, the ribbon's
// custom UI and callbacks, shut-down and unloading.
#include <dlfcn.h>

#include "host/addins/addin_manager.h"
#include "host/outlook/application.h"
#include "host/outlook/inspectors.h"
#include "qbwin/registry.h"
#include "support/host/host_fixture.h"
#include "test_addin/test_addin.h"

namespace hosttest {
namespace {

using namespace qbwin;
using namespace qbhost;
using namespace testaddin;

using Lines = std::vector<std::string>;

void SetValue(HKEY hive, const std::string& path, std::string_view name, DWORD type, const void* data, DWORD size)
{
    RegKey key;
    ASSERT_EQ(key.Create(hive, path, "", KEY_ALL_ACCESS), ERROR_SUCCESS) << path;
    ASSERT_EQ(RegSetValueEx(key.get(), name, type, static_cast<const std::uint8_t*>(data), size), ERROR_SUCCESS);
}

void SetText(HKEY hive, const std::string& path, std::string_view name, const std::string& value)
{
    SetValue(hive, path, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void RegisterClass(const std::string& progId, REFCLSID clsid, const std::string& library)
{
    SetText(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32", "", library);
    SetText(HKEY_CLASSES_ROOT, progId + "\\CLSID", "", FormatGuid(clsid));
}

// The add-in's key under the Addins key; no LoadBehavior value when none is given.
void RegisterAddin(const std::string& progId, std::optional<DWORD> loadBehavior = 3, HKEY hive = HKEY_CURRENT_USER)
{
    const std::string path = AddinsKeyPath("Outlook") + "\\" + progId;
    SetText(hive, path, "FriendlyName", progId + " for tests");
    if (loadBehavior)
        SetValue(hive, path, "LoadBehavior", REG_DWORD, &*loadBehavior, sizeof *loadBehavior);
}

bool LibraryLoaded()
{
    void* handle = dlopen(QB_TEST_ADDIN, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// The journal's lines that start with the prefix ("QbTest.Addin", "library").
Lines Journal(const std::string& prefix = kAddinProgId)
{
    RegKey key;
    DWORD size = 0;
    if (key.Open(HKEY_CURRENT_USER, kJournalKey, KEY_READ) != ERROR_SUCCESS ||
        RegQueryValueEx(key.get(), "Journal", nullptr, nullptr, &size) != ERROR_SUCCESS)
        return {};
    std::string text(size, '\0');
    EXPECT_EQ(RegQueryValueEx(key.get(), "Journal", nullptr, reinterpret_cast<std::uint8_t*>(text.data()), &size),
              ERROR_SUCCESS);
    Lines lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (line.starts_with(prefix + " "))
            lines.push_back(line.substr(prefix.size() + 1));
    }
    return lines;
}

std::vector<std::string> ReportLines(const AddinManager& manager)
{
    std::vector<std::string> lines;
    for (const AddinReport& report : manager.Reports())
        lines.push_back(report.Line());
    return lines;
}

HostOptions Version(int major)
{
    HostOptions options;
    options.curVer = "Outlook.Application." + std::to_string(major);
    return options;
}

class Addins : public HostTest {
protected:
    void SetUp() override
    {
        InstallExamples(profile_.dir());
        RegisterClass(kAddinProgId, kAddinClsid, QB_TEST_ADDIN);
    }
    void TearDown() override
    {
        HostTest::TearDown();
        EXPECT_FALSE(LibraryLoaded()) << "the add-in's library was kept";
    }

    AddinManager& Manager() const { return host_->Addins(); }
    // A new mail as a person composes it, in its own window.
    ComPtr<Inspector> ComposeMail() const { return OpenWindow(0); }
    ComPtr<Inspector> OpenWindow(LONG itemType) const
    {
        const ComPtr<IDispatch> item = Object(App(), "CreateItem", {I4(itemType)});
        EXPECT_EQ(Invoke(item.Get(), "Display", kMethod), S_OK);
        return ComPtr<Inspector>(host_->App().AllInspectors().Active());
    }
};

TEST_F(Addins, GoThroughTheWholeLifecycleInTheClientsOrder)
{
    const struct {
        int version;
        Lines calls;
    } cases[] = {
        {11,
         {"OnConnection 1 QbTest.Addin", "OnAddInsUpdate", "OnStartupComplete", "NewInspector 43", "OnBeginShutdown",
          "OnDisconnection 0", "Released"}},
        {12,
         {"OnConnection 1 QbTest.Addin", "QueryInterface IRibbonExtensibility", "OnAddInsUpdate", "OnStartupComplete",
          "GetCustomUI Microsoft.Outlook.Mail.Compose", "NewInspector 43", "OnBeginShutdown", "OnDisconnection 0",
          "Released"}},
        {14,
         {"OnConnection 1 QbTest.Addin", "QueryInterface IRibbonExtensibility", "OnAddInsUpdate",
          "GetCustomUI Microsoft.Outlook.Explorer", "OnStartupComplete", "GetCustomUI Microsoft.Outlook.Mail.Compose",
          "NewInspector 43", "OnBeginShutdown", "OnDisconnection 0", "Released"}},
    };
    RegisterAddin(kAddinProgId);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        RegDeleteTree(HKEY_CURRENT_USER, kJournalKey);
        StartHost(Version(c.version));
        EXPECT_EQ(Manager().Connected(), Lines{kAddinProgId});
        EXPECT_TRUE(LibraryLoaded());
        ComposeMail();
        host_->Quit();
        EXPECT_EQ(host_->LiveObjects(), 0) << "the add-in kept a reference of the client's";
        EXPECT_EQ(Journal(), c.calls);
        EXPECT_EQ(Journal("library"), Lines{"DllCanUnloadNow S_OK"});
        EXPECT_FALSE(LibraryLoaded());
        EXPECT_TRUE(Manager().Reports().empty()) << ReportLines(Manager()).front();
    }
}

TEST_F(Addins, OnlyLoadBehaviorThreeLoadsAtStartUpAndTheUsersKeyStandsForTheMachines)
{
    const struct {
        std::optional<DWORD> user;
        std::optional<DWORD> machine;
        bool loads;
    } cases[] = {
        {3, std::nullopt, true},
        {std::nullopt, 3, true},
        {2, std::nullopt, false},
        {1, std::nullopt, false},
        {0, std::nullopt, false},
        {std::nullopt, 2, false},
        {2, 3, false},
        {3, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "user " << c.user.value_or(99) << ", machine " << c.machine.value_or(99));
        RegDeleteTree(HKEY_CURRENT_USER, AddinsKeyPath("Outlook"));
        RegDeleteTree(HKEY_LOCAL_MACHINE, AddinsKeyPath("Outlook"));
        RegDeleteTree(HKEY_CURRENT_USER, kJournalKey);
        if (c.user)
            RegisterAddin(kAddinProgId, c.user, HKEY_CURRENT_USER);
        if (c.machine)
            RegisterAddin(kAddinProgId, c.machine, HKEY_LOCAL_MACHINE);
        StartHost();
        EXPECT_EQ(Manager().Connected().size(), c.loads ? 1u : 0u);
        host_->Quit();
        EXPECT_EQ(Journal().empty(), !c.loads);
    }
}

TEST_F(Addins, AKeyWithoutAUsableLoadBehaviorIsNotLoaded)
{
    RegisterAddin(kAddinProgId, std::nullopt);
    SetText(HKEY_CURRENT_USER, AddinsKeyPath("Outlook") + "\\" + kRefusingProgId, "LoadBehavior", "3");
    StartHost();
    EXPECT_TRUE(Manager().Connected().empty());
    EXPECT_TRUE(Manager().Reports().empty());
    host_->Quit();
    EXPECT_TRUE(Journal().empty());
}

TEST_F(Addins, OnesThatCannotBeLoadedCreatedOrConnectedAreReportedAndTheClientGoesOn)
{
    const std::string notALibrary = profile_.dir() + "/not-a-library.so";
    SetText(HKEY_CURRENT_USER, "Software\\Scratch", "", "");  // makes the profile's folders
    {
        std::FILE* file = std::fopen(notALibrary.c_str(), "w");
        ASSERT_TRUE(file);
        std::fputs("plain text", file);
        std::fclose(file);
    }
    constexpr CLSID kMissingFileClsid{0x3C7E51AE, 0x21B4, 0x4F0D, {0x8E, 0x55, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x0E}};
    constexpr CLSID kNotALibraryClsid{0x3C7E51AF, 0x21B4, 0x4F0D, {0x8E, 0x55, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x0F}};
    RegisterClass("QbTest.MissingFile", kMissingFileClsid, profile_.dir() + "/gone.so");
    RegisterClass("QbTest.NotALibrary", kNotALibraryClsid, notALibrary);
    RegisterClass(kUnservedProgId, kUnservedClsid, QB_TEST_ADDIN);
    RegisterClass(kRefusingProgId, kRefusingClsid, QB_TEST_ADDIN);
    for (const char* progId :
         {"QbTest.MissingFile", "QbTest.NotALibrary", "QbTest.Unregistered", kUnservedProgId, kRefusingProgId})
        RegisterAddin(progId);
    RegisterAddin(kAddinProgId);

    StartHost();
    EXPECT_EQ(Manager().Connected(), Lines{kAddinProgId});
    std::vector<std::string> reports = ReportLines(Manager());
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "QbTest.MissingFile: its library cannot be loaded (0x800401F8)",
                           "QbTest.NotALibrary: its library cannot be loaded (0x800401F8)",
                           "QbTest.Refusing: OnConnection failed; the add-in is not loaded (0x80070005)",
                           "QbTest.Unregistered: the ProgID names no registered class (0x800401F3)",
                           "QbTest.Unserved: its connection object cannot be created (0x80040111)",
                       }));
    // Refused, it was let go without being disconnected.
    EXPECT_EQ(Journal(kRefusingProgId), (Lines{"OnConnection 1 QbTest.Refusing", "Released"}));
    ComposeMail();
    EXPECT_EQ(Journal().back(), "NewInspector 43") << "the loaded add-in works on";
}

TEST_F(Addins, TheRibbonCallsEveryCallbackByNameWithItsControl)
{
    RegisterAddin(kAddinProgId);
    StartHost(Version(12));
    const ComPtr<Inspector> window = ComposeMail();
    const CustomUI* ui = Manager().ribbon().Shown(kAddinProgId, kMailComposeRibbon);
    ASSERT_TRUE(ui);
    std::vector<std::string> ids;
    for (const RibbonControl& control : ui->controls)
        ids.push_back(control.kind + " " + control.id);
    EXPECT_EQ(ids, (Lines{"group qbSendGroup", "button qbSend", "group qbSyncGroup", "button qbSync", "button qbStray"}));

    Ribbon& ribbon = Manager().ribbon();
    EXPECT_EQ(ribbon.Click("qbSend", window.Get()), S_OK);
    EXPECT_EQ(ribbon.Click("qbSync", nullptr), S_OK);
    EXPECT_EQ(Journal().back(), "OnSync qbSync sync-tag without a window");
    EXPECT_EQ(Journal().end()[-2], "OnSend qbSend send-tag in a window");

    ButtonFace face;
    ASSERT_EQ(ribbon.Image("qbSend", window.Get(), face), S_OK);
    EXPECT_EQ(Journal().back(), "GetImage qbSend");
    ASSERT_EQ(face.width, kImageSide);
    ASSERT_EQ(face.height, kImageSide);
    EXPECT_EQ(face.Pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(face.Pixel(kImageSide - 1, kImageSide - 1), RGB(0, 0, 255));

    // Controls the add-in cannot serve: the failure comes back and is reported.
    EXPECT_EQ(ribbon.Click("qbStray", window.Get()), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ribbon.Click("qbSendGroup", window.Get()), E_INVALIDARG) << "a group has no onAction";
    EXPECT_EQ(ribbon.Image("noSuchControl", window.Get(), face), E_INVALIDARG);
    EXPECT_EQ(ReportLines(Manager()),
              Lines{"QbTest.Addin: the callback NoSuchCallback of qbStray is not known to the add-in (0x80020006)"});
}

TEST_F(Addins, EachRibbonIsAskedForOnceAsItsFirstWindowOpens)
{
    RegisterAddin(kAddinProgId);
    StartHost(Version(12));
    for (LONG itemType : {0, 0, 3, 3})
        host_->App().AllInspectors().Close(*OpenWindow(itemType));
    Lines asked;
    for (const std::string& line : Journal()) {
        if (line.starts_with("GetCustomUI") || line.starts_with("NewInspector") || line == "Close")
            asked.push_back(line);
    }
    EXPECT_EQ(asked, (Lines{"GetCustomUI Microsoft.Outlook.Mail.Compose", "NewInspector 43", "Close", "NewInspector 43",
                            "Close", "GetCustomUI Microsoft.Outlook.Task", "NewInspector 48", "Close", "NewInspector 48",
                            "Close"}));
}

TEST_F(Addins, IllFormedCustomUIIsRefusedWithAClearReport)
{
    RegisterClass(kBadUiProgId, kBadUiClsid, QB_TEST_ADDIN);
    RegisterAddin(kBadUiProgId);
    RegisterAddin(kAddinProgId);
    StartHost(Version(12));
    ComposeMail();
    EXPECT_EQ(Manager().ribbon().Shown(kBadUiProgId, kMailComposeRibbon), nullptr);
    EXPECT_NE(Manager().ribbon().Shown(kAddinProgId, kMailComposeRibbon), nullptr) << "the other add-in shows its own";
    ASSERT_EQ(Manager().Reports().size(), 1u);
    const AddinReport& report = Manager().Reports()[0];
    EXPECT_EQ(report.result, E_BADCUSTOMUI);
    EXPECT_EQ(report.text,
              "the custom UI for Microsoft.Outlook.Mail.Compose is refused: not well-formed XML: "
              "Start-end tags mismatch at offset 81");
    EXPECT_EQ(Manager().Connected().size(), 2u) << "a refused document does not disconnect the add-in";
}

TEST_F(Addins, CustomUIDocumentsAreTakenOnlyAsCustomUI)
{
    const struct {
        const char* xml;
        HRESULT result;
        const char* problem;
    } cases[] = {
        {R"(<customUI xmlns="http://schemas.microsoft.com/office/2006/01/customui"><ribbon/></customUI>)", S_OK, ""},
        {R"(<x:customUI xmlns:x="http://schemas.microsoft.com/office/2009/07/customui"><x:button id="b"/></x:customUI>)",
         S_OK, ""},
        {R"(<customUI><ribbon/></customUI>)", E_BADCUSTOMUI,
         "<customUI> is in the namespace \"\", not a custom UI namespace"},
        {R"(<ribbon xmlns="http://schemas.microsoft.com/office/2006/01/customui"/>)", E_BADCUSTOMUI,
         "the root element is <ribbon>, not <customUI>"},
        {"", E_BADCUSTOMUI, "not well-formed XML: No document element found at offset 0"},
        {"<customUI", E_BADCUSTOMUI, "not well-formed XML: Error parsing start element tag at offset 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        CustomUI ui;
        std::string problem;
        EXPECT_EQ(ParseCustomUI(c.xml, ui, problem), c.result);
        EXPECT_EQ(problem, c.problem);
    }
}

TEST_F(Addins, ShutDownTwiceIsHarmlessAndAPersonCanDisconnectOne)
{
    RegisterClass(kBadUiProgId, kBadUiClsid, QB_TEST_ADDIN);
    RegisterAddin(kAddinProgId);
    RegisterAddin(kBadUiProgId);
    StartHost(Version(11));
    EXPECT_EQ(Manager().Disconnect(kAddinProgId), S_OK);
    EXPECT_EQ(Manager().Disconnect(kAddinProgId), S_FALSE);
    EXPECT_EQ(Manager().Connected(), Lines{kBadUiProgId});
    EXPECT_EQ(Journal().end()[-2], "OnDisconnection 1");
    EXPECT_EQ(Journal().back(), "Released");
    EXPECT_EQ(Journal(kBadUiProgId),
              (Lines{"OnConnection 1 QbTest.BadUi", "OnAddInsUpdate", "OnStartupComplete", "OnAddInsUpdate"}))
        << "the others hear of the change";

    host_->Quit();
    host_->Quit();
    Manager().ShutDown();
    EXPECT_EQ(Journal(kBadUiProgId),
              (Lines{"OnConnection 1 QbTest.BadUi", "OnAddInsUpdate", "OnStartupComplete", "OnAddInsUpdate",
                     "OnBeginShutdown", "OnDisconnection 0", "Released"}));
    EXPECT_EQ(Journal("library"), Lines{"DllCanUnloadNow S_OK"});
}

}  // namespace
}  // namespace hosttest
