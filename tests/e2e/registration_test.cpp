// The real add-in library registering itself: every key and value it writes, read back from
// the hives for each client version; registering twice; unregistering twice, after a partial
// install and with sub-keys of its own; a machine hive the user may not write; and the class
// object's refusals and its hold on the library.
#include <gtest/gtest.h>

#include <optional>

#include "e2e_support.h"
#include "platform/registry_dump.h"
#include "qbwin/registry.h"
#include "qbwin/typelib.h"
#include "support/fresh_profile.h"
#include "support/scoped_env.h"

namespace e2etest {
namespace {

using namespace qbwin;

constexpr const char* kLibId = "{AD97C1FC-932B-4C8C-8C08-CBAE59179A53}";
constexpr const char* kAppId = "{B5AD5E54-34D2-488C-A592-A6EBD7B30FED}";
constexpr const char* kFriendlyName = "Quillbrook Add-in for Outlook";

// Reads a text value; an empty name means the key's default value. A missing key or value, another
// type, or data over 4096 bytes gives nullopt, while a stored empty text, a lone NUL, gives "".
std::optional<std::string> Text(HKEY hive, const std::string& path, const std::string& name = "")
{
    RegKey key;
    char data[4096];
    DWORD size = sizeof data, type = 0;
    // The order matters: size is known to be above 0 before data[size - 1] is read.
    if (key.Open(hive, path, KEY_READ) != ERROR_SUCCESS ||
        RegQueryValueEx(key.get(), name, &type, reinterpret_cast<std::uint8_t*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0 || data[size - 1] != '\0')
        return std::nullopt;  // also a text stored without its NUL
    // The stored size counts the NUL: "Quillpost" is stored as 10 bytes and returned as 9
    // characters.
    return std::string(data, size - 1);
}

// Keeps a missing value apart from a stored 0, which the CommandLineSafe check depends on.
std::optional<DWORD> Dword(HKEY hive, const std::string& path, const std::string& name)
{
    RegKey key;
    DWORD value = 0, size = sizeof value, type = 0;
    if (key.Open(hive, path, KEY_READ) != ERROR_SUCCESS ||
        RegQueryValueEx(key.get(), name, &type, reinterpret_cast<std::uint8_t*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return value;
}

// A key that cannot be opened for reading, whatever the reason, counts as not there.
bool KeyExists(HKEY hive, const std::string& path)
{
    RegKey key;
    return key.Open(hive, path, KEY_READ) == ERROR_SUCCESS;
}

// Creates the levels in between as well, so one call can build a branch several keys deep.
void MakeKey(HKEY hive, const std::string& path)
{
    RegKey key;
    ASSERT_EQ(key.Create(hive, path, "", KEY_ALL_ACCESS), ERROR_SUCCESS) << path;
}

// Sets the client version that registration will find; nullopt stands for a machine where no
// version is recorded.
void SetCurVer(const std::optional<std::string>& curVer)
{
    // Removed first, so that the nullopt case does not see the previous case's version. The result
    // is ignored because the key may not exist yet.
    RegDeleteTree(HKEY_CLASSES_ROOT, "Outlook.Application");
    if (!curVer)
        return;
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, "Outlook.Application\\CurVer", "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    // The extra byte stores the terminating NUL, which a REG_SZ value should carry.
    ASSERT_EQ(RegSetValueEx(key.get(), "", REG_SZ, reinterpret_cast<const std::uint8_t*>(curVer->c_str()),
                            static_cast<DWORD>(curVer->size() + 1)),
              ERROR_SUCCESS);
}

// This path and the next are relative to HKEY_CLASSES_ROOT.
const std::string kClsidKey = std::string("CLSID\\") + kClsid;
const std::string kTypeLibKey = std::string("TypeLib\\") + kLibId;

// Everything the library owns, as one text: empty when all of it is gone.
std::string Owned()
{
    std::string all;
    // Lists the add-in keys of both applications in both hives, so a key left in the hive that was
    // not chosen shows up too. A key that is gone adds nothing to the text.
    for (const auto& [hive, path] : std::vector<std::pair<HKEY, std::string>>{
             {HKEY_CLASSES_ROOT, std::string("AppID\\") + kAppId},
             {HKEY_CLASSES_ROOT, "AppID\\Quillpost.DLL"},
             {HKEY_CLASSES_ROOT, kTypeLibKey},
             {HKEY_CLASSES_ROOT, kClsidKey},
             {HKEY_CLASSES_ROOT, kProgId},
             {HKEY_CURRENT_USER, kAddinsKey},
             {HKEY_LOCAL_MACHINE, kAddinsKey},
             {HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Word\\Addins\\Quillbrook.OutlookAddin"},
             {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Office\\Word\\Addins\\Quillbrook.OutlookAddin"},
             {HKEY_CURRENT_USER, kSettingsKey}})
        all += qbtest::DumpKey(hive, path);
    return all;
}

// The library is a member, so it is loaded after the base class is built and freed before the base
// is destroyed. Each test gets a fixture, and so a load, of its own.
class Registration : public qbtest::ProfileTest {
protected:
    Exports library_;
};

TEST_F(Registration, WritesItsKeysInTheHiveItsClientVersionChooses)
{
    ASSERT_TRUE(library_.Loaded()) << kLibrary;
    struct Case {
        std::optional<std::string> curVer;
        HKEY addinHive;
    };
    // Versions 12 and 14 put the add-in's key in the machine hive; version 11 uses the user's, and
    // so does a client without a recorded version.
    const Case cases[] = {
        {"Outlook.Application.11", HKEY_CURRENT_USER},
        {"Outlook.Application.12", HKEY_LOCAL_MACHINE},
        {"Outlook.Application.14", HKEY_LOCAL_MACHINE},
        {std::nullopt, HKEY_CURRENT_USER},
    };
    // The cases share one profile, so each has to unregister fully before the next one starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curVer.value_or("no CurVer"));
        SetCurVer(c.curVer);
        ASSERT_EQ(library_.Register(), S_OK);
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, std::string("AppID\\") + kAppId), "Quillpost");
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, "AppID\\Quillpost.DLL", "AppID"), kAppId);
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kTypeLibKey + "\\1.0"), "Quillpost 1.0 Type Library");
        // The path holds version 1.0, locale 0 and the 64-bit platform; its value is the library
        // file itself.
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kTypeLibKey + "\\1.0\\0\\win64"), kLibrary);
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kClsidKey), kFriendlyName);
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kClsidKey + "\\InprocServer32"), kLibrary);
        // No threading model is registered, which to COM means that the object lives in the
        // process's main single-threaded apartment.
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kClsidKey + "\\InprocServer32", "ThreadingModel"), std::nullopt);
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kClsidKey + "\\ProgID"), kProgId);
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, kProgId), kFriendlyName);
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\CLSID"), kClsid);
        // 3 is 1 for connected plus 2 for loading at start-up.
        EXPECT_EQ(Dword(c.addinHive, kAddinsKey, "LoadBehavior"), 3u);
        // The value has to exist: a missing one would give nullopt, which does not equal 0.
        EXPECT_EQ(Dword(c.addinHive, kAddinsKey, "CommandLineSafe"), 0u);
        EXPECT_EQ(Text(c.addinHive, kAddinsKey, "FriendlyName"), kFriendlyName);
        EXPECT_EQ(Text(c.addinHive, kAddinsKey, "Description"), kFriendlyName);
        // Takes the opposite hive, to show that the key was not written to both.
        const HKEY other = c.addinHive == HKEY_CURRENT_USER ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        EXPECT_FALSE(KeyExists(other, kAddinsKey)) << "one hive only";

        ASSERT_EQ(library_.Unregister(), S_OK);
        EXPECT_EQ(Owned(), "") << "all of it removed again";
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "AppID")) << "the AppID key itself stays";
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Quillbrook")) << "the vendor's key stays";
    }
}

TEST_F(Registration, RegisteringTwiceWritesTheSameAgain)
{
    SetCurVer("Outlook.Application.12");
    ASSERT_EQ(library_.Register(), S_OK);
    // The dump takes in every owned key, so a value changed or added by the second run makes the
    // texts differ.
    const std::string first = Owned();
    ASSERT_EQ(library_.Register(), S_OK);
    EXPECT_EQ(Owned(), first);
}

TEST_F(Registration, UnregisteringRemovesWhateverIsLeft)
{
    SetCurVer("Outlook.Application.11");
    ASSERT_EQ(library_.Register(), S_OK);
    // Keys of its own below the class and the add-in keys of both applications in both hives,
    // three levels deep.
    MakeKey(HKEY_CLASSES_ROOT, kClsidKey + "\\Implemented Categories\\{00000000-0000-0000-0000-000000000001}\\x");
    // Version 11 registers in the user's hive, yet the machine hive's keys must go too: removal
    // does not depend on the hive chosen at registration. The sub-keys matter because a plain key
    // deletion refuses a key that still has some.
    for (const HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        MakeKey(hive, "Software\\Microsoft\\Office\\Word\\Addins\\Quillbrook.OutlookAddin\\a\\b\\c");
        MakeKey(hive, std::string(kAddinsKey) + "\\a\\b\\c");
    }
    // A user's stored preferences below the settings key.
    MakeKey(HKEY_CURRENT_USER, std::string(kSettingsKey) + "\\Servers\\sandbox");
    ASSERT_EQ(library_.Unregister(), S_OK);
    EXPECT_EQ(Owned(), "");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Office\\Word\\Addins"))
        << "only the add-in's own key goes";

    EXPECT_EQ(library_.Unregister(), S_OK) << "a second time: nothing left to remove";
    EXPECT_EQ(Owned(), "");

    // A partial install: the type library already gone (or never registered).
    ASSERT_EQ(library_.Register(), S_OK);
    // The description is parsed just to get the library id in the form UnRegisterTypeLib takes.
    TypeLibrary library;
    ASSERT_EQ(ParseTypeLibrary("library QuillpostLib {AD97C1FC-932B-4C8C-8C08-CBAE59179A53} 1.0", library), S_OK);
    // Takes away version 1.0, locale 0, for 64 bits, so the add-in's own removal of the type
    // library finds nothing and must still carry on.
    ASSERT_EQ(UnRegisterTypeLib(library.libid, 1, 0, 0, SYS_WIN64), S_OK);
    EXPECT_EQ(library_.Unregister(), S_OK) << "not registered counts as removed";
    EXPECT_EQ(Owned(), "") << "and the add-in's keys go too";
}

TEST_F(Registration, AMachineHiveTheUserMayNotWriteGivesTheRealError)
{
    // Installed by an administrator; removed by a user who may not write the machine hive:
    // everything of the user's goes, and the machine's key is reported.
    SetCurVer("Outlook.Application.12");
    ASSERT_EQ(library_.Register(), S_OK);
    {
        // While this variable is set, writing to the machine hive is refused; the block's end
        // lifts that again.
        const qbtest::ScopedEnv readOnly("QB_HKLM_READONLY", "1");
        // Access denied is Win32 error 5, so the expected result is 0x80070005. The refusal is
        // kept as the result while the other keys are still removed.
        EXPECT_EQ(library_.Unregister(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClsidKey)) << "the rest is removed all the same";
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kAddinsKey));
    }
    // With the hive writable again, a second run removes the machine's key and does not mind that
    // the rest has already gone.
    ASSERT_EQ(library_.Unregister(), S_OK);

    // This one lasts to the end of the test, so all the calls below run without write access to
    // the machine hive.
    const qbtest::ScopedEnv readOnly("QB_HKLM_READONLY", "1");
    SetCurVer("Outlook.Application.12");
    EXPECT_EQ(library_.Register(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    // The refused registration must not leave the add-in's key behind in the machine hive.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAddinsKey));

    SetCurVer("Outlook.Application.11");
    EXPECT_EQ(library_.Register(), S_OK) << "a user's own hive is enough for version 11";
    // An absent machine key has to count as removed even where deleting would be refused. The
    // check that follows also covers anything the refused registration had written elsewhere.
    EXPECT_EQ(library_.Unregister(), S_OK) << "nothing of it in the machine hive to refuse";
    EXPECT_EQ(Owned(), "");
}

TEST_F(Registration, TheClassObjectServesOneClassWithoutAggregationAndHoldsTheLibrary)
{
    ASSERT_EQ(library_.CanUnloadNow(), S_OK);
    // Starts as a non-null dummy, so that the null check after the refused call proves the output
    // was cleared.
    IClassFactory* factory = reinterpret_cast<IClassFactory*>(0x1);
    // Differs from the add-in's class id in the last byte alone, 0x7C for 0x7B, so the whole id
    // has to be compared.
    const CLSID other{0x70F2E603, 0x48A4, 0x4DF7, {0xB6, 0x0A, 0xAA, 0x85, 0xC4, 0xB7, 0x0C, 0x7C}};
    EXPECT_EQ(library_.GetClassObject(other, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(library_.GetClassObject(kAddinClsid, IID_IClassFactory, nullptr), E_POINTER);
    IUnknown* wrong = reinterpret_cast<IUnknown*>(0x1);
    // The class object is a factory and does not answer to IDispatch; that interface belongs to
    // the objects it makes.
    EXPECT_EQ(library_.GetClassObject(kAddinClsid, IID_IDispatch, reinterpret_cast<void**>(&wrong)), E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);

    ASSERT_EQ(library_.GetClassObject(kAddinClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IUnknown* outer = factory;  // any object will do: it is refused
    IDispatch* object = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IDispatch, reinterpret_cast<void**>(&object)), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    // The other way round: the add-in object is no class factory, so creation fails and must leave
    // no object counted.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, reinterpret_cast<void**>(&object)), E_NOINTERFACE);
    // The factory is still held at this point, so a reference to it does not by itself keep the
    // library in use.
    EXPECT_EQ(library_.CanUnloadNow(), S_OK) << "no object was handed out";

    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_EQ(library_.CanUnloadNow(), S_FALSE) << "an object is alive";
    // Gives back the sole reference, which destroys the object and lets the library go again.
    object->Release();
    EXPECT_EQ(library_.CanUnloadNow(), S_OK);

    // A lock holds the library without any object alive, and needs its matching unlock.
    EXPECT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(library_.CanUnloadNow(), S_FALSE) << "locked";
    EXPECT_EQ(factory->LockServer(0), S_OK);
    EXPECT_EQ(library_.CanUnloadNow(), S_OK);
    // Released while library_ still has the library loaded, since the factory's code lives in it.
    factory->Release();
}

}  // namespace
}  // namespace e2etest
