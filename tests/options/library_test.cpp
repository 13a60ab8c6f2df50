// libQuillprefs.so as the client and an installer see it: its four exports, the keys its
// registration writes and removes, its version block, its page made through the registry,
// its own process-wide values, and its unloading.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <map>

#include "options_fixture.h"

#include "qbwin/version.h"

namespace optionstest {
namespace {

constexpr const char* kClassKey = "CLSID\\{F196B78A-AF6C-4594-8B0C-D9C3F6849C9C}";
constexpr const char* kAppIdKey = "AppID\\{65FBCDB5-2314-403A-AE48-C63232AC08B9}";
constexpr const char* kTypeLibKey = "TypeLib\\{17AD0C2F-3694-4A4D-A71C-6C4D26ADD747}";

std::string LibraryPath()
{
    char resolved[PATH_MAX];
    return realpath(QB_QUILLPREFS_PATH, resolved) ? resolved : QB_QUILLPREFS_PATH;
}

bool LibraryLoaded()
{
    void* handle = dlopen(QB_QUILLPREFS_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

bool KeyExists(HKEY root, const std::string& path)
{
    RegKey key;
    return key.Open(root, path, KEY_READ) == ERROR_SUCCESS;
}

// A text value, or "<absent>".
std::string TextValue(const std::string& path, const std::string& name = "")
{
    RegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, path, KEY_READ) != ERROR_SUCCESS)
        return "<absent>";
    char buffer[1024] = {};
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    if (RegQueryValueEx(key.get(), name, &type, reinterpret_cast<std::uint8_t*>(buffer), &size) != ERROR_SUCCESS)
        return "<absent>";
    return type == REG_SZ ? std::string(buffer) : "<not text>";
}

// Every key and value below the path, one line each, for comparing two states.
void Dump(HKEY root, const std::string& path, std::map<std::string, std::string>& out)
{
    RegKey key;
    if (key.Open(root, path, KEY_READ) != ERROR_SUCCESS)
        return;
    out[path] = "";
    char name[512];
    for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof name;
        DWORD type = 0;
        std::uint8_t data[1024];
        DWORD size = sizeof data;
        if (RegEnumValue(key.get(), i, name, &chars, &type, data, &size) != ERROR_SUCCESS)
            break;
        out[path + " : " + name] = std::string(reinterpret_cast<char*>(data), size);
    }
    for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof name;
        if (RegEnumKeyEx(key.get(), i, name, &chars) != ERROR_SUCCESS)
            break;
        Dump(root, path + "\\" + name, out);
    }
}

std::map<std::string, std::string> Registration()
{
    std::map<std::string, std::string> all;
    for (const char* path : {kClassKey, kAppIdKey, "AppID\\Quillprefs.DLL", "Quillprefs.PropPage",
                             "Quillprefs.PropPage.1", kTypeLibKey})
        Dump(HKEY_CLASSES_ROOT, path, all);
    return all;
}

// The library loaded as an installer or COM loads it, its exports at hand.
class Library {
public:
    Library() : handle_(dlopen(QB_QUILLPREFS_PATH, RTLD_NOW | RTLD_LOCAL)) { EXPECT_NE(handle_, nullptr) << dlerror(); }
    ~Library()
    {
        if (handle_)
            dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    HRESULT Call(const char* name) const { return reinterpret_cast<HRESULT (*)()>(Find(name))(); }
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const
    {
        return reinterpret_cast<DllGetClassObjectFn>(Find("DllGetClassObject"))(clsid, iid, out);
    }
    void* Find(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

private:
    void* handle_;
};

class LibraryTest : public hosttest::HostTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        g_strHost = kSandboxHost;
    }
    void TearDown() override
    {
        HostTest::TearDown();
        CoUninitialize();
        EXPECT_FALSE(LibraryLoaded()) << "the library stays loaded";
    }
};

TEST_F(LibraryTest, ExportsOnlyTheFourEntries)
{
    const Library library;
    for (const char* name : {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(library.Find(name), nullptr) << name;
    for (const char* name : {"g_strHost", "g_pProtocol", "theApp", "_Module", "_ZN9CPropPageC1Ev"})
        EXPECT_EQ(library.Find(name), nullptr) << name << ": its own, not shared";

    ComPtr<IClassFactory> factory;
    EXPECT_EQ(library.GetClassObject(CLSID_PropPage, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(library.GetClassObject(IID_IGateway, IID_IClassFactory, factory.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(library.Call("DllCanUnloadNow"), S_OK);
}

TEST_F(LibraryTest, RegistrationWritesTheClassItsProgIdsAppIdAndTypeLibrary)
{
    const Library library;
    ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);
    const std::string path = LibraryPath();
    const std::string classKey = kClassKey;
    struct Expected {
        std::string key, name, value;
    };
    const Expected table[] = {
        {kAppIdKey, "", "Quillprefs"},
        {"AppID\\Quillprefs.DLL", "AppID", "{65FBCDB5-2314-403A-AE48-C63232AC08B9}"},
        {"Quillprefs.PropPage.1", "", "PropPage Class"},
        {"Quillprefs.PropPage.1\\CLSID", "", "{F196B78A-AF6C-4594-8B0C-D9C3F6849C9C}"},
        {"Quillprefs.PropPage", "", "PropPage Class"},
        {"Quillprefs.PropPage\\CLSID", "", "{F196B78A-AF6C-4594-8B0C-D9C3F6849C9C}"},
        {"Quillprefs.PropPage\\CurVer", "", "Quillprefs.PropPage.1"},
        {classKey, "", "PropPage Class"},
        {classKey, "AppID", "{65FBCDB5-2314-403A-AE48-C63232AC08B9}"},
        {classKey + "\\ProgID", "", "Quillprefs.PropPage.1"},
        {classKey + "\\VersionIndependentProgID", "", "Quillprefs.PropPage"},
        {classKey + "\\InprocServer32", "", path},
        {classKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {classKey + "\\ToolboxBitmap32", "", path + ", 21001"},
        {classKey + "\\MiscStatus", "", "0"},
        {classKey + "\\MiscStatus\\1", "", "131473"},
        {classKey + "\\TypeLib", "", "{17AD0C2F-3694-4A4D-A71C-6C4D26ADD747}"},
        {classKey + "\\Version", "", "1.0"},
        {std::string(kTypeLibKey) + "\\1.0", "", "Quillprefs 1.0 Type Library"},
        {std::string(kTypeLibKey) + "\\1.0\\0\\win64", "", path},
        {"Interface\\{4AD8C8EB-47B1-461C-9C42-1C85F508641F}", "", "IPropPage"},
    };
    for (const Expected& e : table)
        EXPECT_EQ(TextValue(e.key, e.name), e.value) << e.key << " : " << e.name;
    for (const char* bare : {"Programmable", "Control"})
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, classKey + "\\" + bare)) << bare;

    // The ProgID leads to the class, the class to this library.
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Quillprefs.PropPage", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_PropPage);

    // Again: the same keys; a stale key below the class goes.
    const auto first = Registration();
    RegKey stale;
    ASSERT_EQ(stale.Create(HKEY_CLASSES_ROOT, classKey + "\\Stale\\Deeper", "", KEY_WRITE), ERROR_SUCCESS);
    stale.reset();
    ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(Registration(), first);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, classKey + "\\Stale"));
}

TEST_F(LibraryTest, UnregistrationRemovesItsKeysAndKeepsTheParentsAndSettings)
{
    const Library library;
    CConfig().SetString("Server", "production");
    ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);
    ASSERT_EQ(library.Call("DllUnregisterServer"), S_OK);
    for (const char* gone : {kClassKey, kAppIdKey, "AppID\\Quillprefs.DLL", "Quillprefs.PropPage",
                             "Quillprefs.PropPage.1", kTypeLibKey, "Interface\\{4AD8C8EB-47B1-461C-9C42-1C85F508641F}"})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, gone)) << gone;
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "AppID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
    std::string server;
    EXPECT_EQ(CConfig().GetString("Server", server), S_OK);
    EXPECT_EQ(server, "production") << "the user's settings stay";
    EXPECT_EQ(library.Call("DllUnregisterServer"), S_OK) << "nothing left to remove is no failure";
}

TEST_F(LibraryTest, ThePageComesThroughTheRegistryAndStoresWhatTheAddinReads)
{
    {
        const Library installer;
        ASSERT_EQ(installer.Call("DllRegisterServer"), S_OK);
    }
    VirtualClock clock;
    const ScopedClock useClock(clock);
    StartHost();
    const ComPtr<PagesAdder> adder(new PagesAdder(kPropPageProgId, "Quillbrook"));
    const Advised advised(App(), qbhost::IID_ApplicationEvents, adder.Get());
    {
        qbhost::OptionsDialog dialog(host_->App());
        ASSERT_TRUE(dialog.Open());
        ASSERT_EQ(dialog.Failures(), std::vector<std::string>{});
        ASSERT_EQ(dialog.PageCount(), 1u);
        EXPECT_TRUE(LibraryLoaded());
        const Library library;
        EXPECT_EQ(library.Call("DllCanUnloadNow"), S_FALSE) << "a page is alive";

        ControlState version;
        EXPECT_TRUE(qbtest::Step(ReadControl(dialog.Window(), IDC_VERSION, version)));
        EXPECT_EQ(version.text, " 1.0.0.24");
        EXPECT_TRUE(qbtest::Step(SelectComboItem(dialog.Window(), IDC_SERVER, "production")));
        EXPECT_TRUE(qbtest::Step(TypeText(dialog.Window(), IDC_USERNAME, "zoe")));
        EXPECT_TRUE(qbtest::Step(TypeText(dialog.Window(), IDC_CONTEXTID, "z-1")));
        EXPECT_TRUE(qbtest::Step(Click(dialog.Window(), IDOK)));
        Settle();
        EXPECT_EQ(dialog.Window(), HWND{});
        EXPECT_EQ(library.Call("DllCanUnloadNow"), S_OK) << "the dialog released its page";
    }
    // The library switched its own host, not this one; the add-in's own copy of the settings
    // code reads what the library stored (and takes the stored host with its next settings).
    EXPECT_EQ(g_strHost, kSandboxHost) << "each library keeps its own host";
    CCredentials stored;
    ASSERT_EQ(CConfig().GetCredentials(stored, "production"), S_OK);
    EXPECT_EQ(stored.UserName, "zoe");
    EXPECT_EQ(stored.ContextIdentifier, "z-1");
    std::string host;
    EXPECT_EQ(CConfig().GetString("Host", host), S_OK);
    EXPECT_EQ(host, kProductionHost);
    EXPECT_EQ(g_strHost, kProductionHost);
    CoFreeUnusedLibraries();
}

TEST(VersionText, FormatsTheFirstNumberInTwoPlaces)
{
    struct Case {
        WORD a, b, c, d;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, 0, 24, " 1.0.0.24"},
        {12, 3, 4, 5, "12.3.4.5"},
        {100, 0, 0, 1, "100.0.0.1"},
        {65535, 65535, 65535, 65535, "65535.65535.65535.65535"},
    };
    for (const Case& c : cases) {
        std::string block, error;
        const std::string source = "FILEVERSION " + std::to_string(c.a) + "." + std::to_string(c.b) + "." +
                                   std::to_string(c.c) + "." + std::to_string(c.d) + "\n";
        ASSERT_TRUE(CompileVersionBlock(source, block, error)) << error;
        void* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValue(block.data(), "\\", &fixed, &length));
        ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
        const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
        EXPECT_EQ(VersionText(info->dwFileVersionMS, info->dwFileVersionLS), c.text);
    }
}

TEST(VersionBlock, TheLibrarysTextsAndAModuleWithoutOne)
{
    const std::string path = LibraryPath();
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSize(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << "read from a library that is not loaded";
    EXPECT_EQ(handle, 0u);
    std::vector<char> block(size);
    EXPECT_FALSE(GetFileVersionInfo(path.c_str(), 0, size - 1, block.data()));
    ASSERT_TRUE(GetFileVersionInfo(path.c_str(), 0, size, block.data()));
    const std::pair<const char*, const char*> texts[] = {
        {"InternalName", "Quillprefs.dll"},
        {"OriginalFilename", "Quillprefs.dll"},
        {"FileDescription", "Parchmentia, Quillbrook Edition Options Interface"},
        {"ProductName", "Parchmentia, Quillbrook Edition"},
        {"FileVersion", "1.0.0.24"},
        {"productversion", "1.0.0.24"},
    };
    for (const auto& [name, expected] : texts) {
        void* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValue(block.data(), ("\\StringFileInfo\\040904B0\\" + std::string(name)).c_str(), &value,
                                  &length))
            << name;
        EXPECT_EQ(static_cast<const char*>(value), std::string(expected));
        EXPECT_EQ(length, std::string(expected).size() + 1);
    }
    void* none = nullptr;
    UINT length = 0;
    EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo\\040904b0\\Comments", &none, &length));
    EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo\\040704b0\\ProductName", &none, &length));

    // A module without a block: the page would show no version.
    const HMODULE plugin = LoadLibrary(QB_SAMPLE_GATEWAY_PATH);
    ASSERT_TRUE(plugin);
    CQuillprefsApp app;
    app.m_hInstance = plugin;
    app.LoadVersionStrings();
    EXPECT_EQ(app.m_strFileVersion, "");
    EXPECT_EQ(app.m_strProductVersion, "");
    app.m_hInstance = OptionsModule();
    app.LoadVersionStrings();
    EXPECT_EQ(app.m_strFileVersion, " 1.0.0.24");
    EXPECT_EQ(app.m_strProductVersion, " 1.0.0.24");
    FreeLibrary(plugin);
}

}  // namespace
}  // namespace optionstest
