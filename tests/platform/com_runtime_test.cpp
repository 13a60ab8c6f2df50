// Creating objects through the registry: in-process servers, ProgIDs, errors, unloading,
// run-time class objects and the categories manager.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "com_test_server/server.h"
#include "qbwin/com.h"
#include "qbwin/com_object.h"
#include "qbwin/com_ptr.h"
#include "qbwin/registry.h"
#include "qbwin/text.h"
#include "support/fresh_profile.h"

using namespace qbwin;

namespace {

// Creates COM objects by class id and by ProgID and follows each request through the registry to a
// loaded library, a class object registered at run time, or an error code. The fixture initializes
// COM and registers the calculator server before each test; afterwards it uninitializes and checks
// that the library has left the process. Interface pointers must therefore be gone by the end of a
// test body, which the local smart pointers see to. The helpers write registry keys directly, so a
// test lays out its keys first and calls the runtime second.
constexpr GUID kMissingClsid{0x6A1F3C2F, 0x4B2D, 0x4E8F, {0x9A, 0x11, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x7F}};
// The failure test registers this id and the next two, each with a different defect. The
// categories test uses some of them merely as key names and never creates an object from them.
constexpr GUID kNoExportClsid{0x6A1F3C22, 0x4B2D, 0x4E8F, {0x9A, 0x11, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x73}};
constexpr GUID kGoneFileClsid{0x6A1F3C23, 0x4B2D, 0x4E8F, {0x9A, 0x11, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x74}};
constexpr GUID kNoServerClsid{0x6A1F3C24, 0x4B2D, 0x4E8F, {0x9A, 0x11, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x75}};

bool ServerLoaded()
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
    // load it. A handle obtained this way still adds a reference, and without the dlclose below
    // the probe itself would keep the library loaded.
    void* handle = dlopen(QB_COM_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Creates the key under HKEY_CLASSES_ROOT and writes a string to it; with no name given, that is
// the default value. A failing ASSERT leaves just this helper, so the calling test records the
// failure and runs on.
void SetDefault(const std::string& path, const std::string& value, std::string_view name = "")
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, path, "", KEY_ALL_ACCESS), ERROR_SUCCESS) << path;
    ASSERT_EQ(RegSetValueEx(key.get(), name, REG_SZ, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
}

// The default value of InprocServer32 is the library path, which is where the runtime finds the
// file to load for the class.
void RegisterServer(REFCLSID clsid, const std::string& library)
{
    SetDefault("CLSID\\" + FormatGuid(clsid) + "\\InprocServer32", library);
}

class ComRuntime : public qbtest::ProfileTest {
protected:
    void SetUp() override
    {
        // S_OK and not S_FALSE: the thread must not still be initialized from an earlier test, or
        // the balance of calls is already off.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        RegisterServer(comtest::kCalculatorClsid, QB_COM_TEST_SERVER);
    }
    void TearDown() override
    {
        // Uninitializing comes before the check because it is what drops libraries that tests left
        // loaded but unused.
        CoUninitialize();
        EXPECT_FALSE(ServerLoaded()) << "an object or lock was left alive";
    }

    // Calls the method the late-bound way, from name to DISPID to Invoke. The server declares the
    // member as "Add", so the lower-case name also shows that the lookup ignores case.
    static LONG Add(IDispatch* calculator, LONG a, LONG b)
    {
        LPOLESTR name = const_cast<LPOLESTR>(u"add");
        DISPID id = 0;
        EXPECT_EQ(calculator->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        Variant args[] = {Variant::I4(b), Variant::I4(a)};  // last argument first
        // These are plain structure copies; the Variants in args remain the owners, so the copies
        // must not be cleared. For Add(2, 40) the array holds 40 and then 2.
        VARIANT raw[] = {args[0].Get(), args[1].Get()};
        DISPPARAMS params{raw, nullptr, 2, 0};
        Variant result;
        EXPECT_EQ(calculator->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.Put(),
                                     nullptr, nullptr),
                  S_OK);
        return result.Get().lVal;
    }
};

TEST_F(ComRuntime, CreatesFromTheRegisteredLibraryAndUnloadsItWhenUnused)
{
    ComPtr<IDispatch> calculator;
    ASSERT_EQ(CreateInstance(comtest::kCalculatorClsid, CLSCTX_ALL, IID_IDispatch, calculator), S_OK);
    EXPECT_EQ(Add(calculator.Get(), 2, 40), 42);

    // A live object keeps the library: DllCanUnloadNow answers S_FALSE.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    // The release has to come first: it takes the server's use count to zero, and only then does
    // DllCanUnloadNow answer S_OK.
    calculator.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());

    // A lock on the class object keeps it too.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(comtest::kCalculatorClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(1), S_OK);
    // With the pointer gone, the lock is all that keeps the count above zero.
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    // The lock is counted for the whole library, not for one factory pointer, so a newly fetched
    // class object can undo it.
    ASSERT_EQ(CoGetClassObject(comtest::kCalculatorClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    factory->LockServer(0);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
}

TEST_F(ComRuntime, ProgIdFollowsCurVerFirst)
{
    // Test.Calculator has a CLSID of its own that leads nowhere, so the right answer can come only
    // by way of CurVer. Test.Loop names itself as its current version and must not be followed
    // forever; Test.Stale names a version that has no key. Both are expected to fall back to their
    // own CLSID.
    SetDefault("Test.Calculator\\CurVer", "Test.Calculator.1");
    SetDefault("Test.Calculator\\CLSID", FormatGuid(kMissingClsid));  // an older version
    SetDefault("Test.Calculator.1\\CLSID", FormatGuid(comtest::kCalculatorClsid));
    SetDefault("Test.Loop\\CurVer", "Test.Loop");
    SetDefault("Test.Loop\\CLSID", FormatGuid(comtest::kCalculatorClsid));
    SetDefault("Test.Stale\\CurVer", "Test.Stale.9");
    SetDefault("Test.Stale\\CLSID", FormatGuid(comtest::kCalculatorClsid));
    SetDefault("Test.Broken\\CLSID", "not a guid");

    struct Case {
        const char16_t* progid;
        HRESULT hr;
        CLSID clsid;
    };
    const Case cases[] = {
        {u"Test.Calculator", S_OK, comtest::kCalculatorClsid},
        {u"test.calculator.1", S_OK, comtest::kCalculatorClsid},
        {u"Test.Loop", S_OK, comtest::kCalculatorClsid},
        {u"Test.Stale", S_OK, comtest::kCalculatorClsid},
        {u"Test.Broken", CO_E_CLASSSTRING, CLSID_NULL},
        {u"Test.Unregistered", CO_E_CLASSSTRING, CLSID_NULL},
        {u"", CO_E_CLASSSTRING, CLSID_NULL},
    };
    for (const Case& c : cases) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(c.progid, &clsid), c.hr) << text::Utf16ToUtf8(c.progid);
        // Failing rows check the error code alone; the id they leave behind is not compared.
        if (c.hr == S_OK) {
            EXPECT_EQ(clsid, c.clsid) << text::Utf16ToUtf8(c.progid);
        }
    }

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Test.Calculator", &clsid), S_OK);
    ComPtr<IDispatch> calculator;
    // The resolved id is put to use, which shows that it leads to a working server and not just to
    // an equal number.
    ASSERT_EQ(CreateInstance(clsid, CLSCTX_INPROC_SERVER, IID_IDispatch, calculator), S_OK);
    EXPECT_EQ(Add(calculator.Get(), -1, 1), 0);
    calculator.Reset();

    SetDefault("CLSID\\" + FormatGuid(comtest::kCalculatorClsid) + "\\ProgID", "Test.Calculator.1");
    LPOLESTR progid = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(comtest::kCalculatorClsid, &progid), S_OK);
    EXPECT_EQ(std::u16string(progid), u"Test.Calculator.1");
    CoTaskMemFree(progid);
    // At this point progid still holds the address freed above. The failing call must set it to
    // null, or a caller would be left with a dangling pointer.
    EXPECT_EQ(ProgIDFromCLSID(kMissingClsid, &progid), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progid, nullptr);
}

TEST_F(ComRuntime, EveryFailureGivesThePlatformsErrorAndANullPointer)
{
    // The library is real and loads, but it serves the calculator's id alone, so the refusal comes
    // from its DllGetClassObject and not from the loader.
    RegisterServer(comtest::kRefusedClsid, QB_COM_TEST_SERVER);
    RegisterServer(kNoExportClsid, QB_COM_TEST_NOEXPORT);
    RegisterServer(kGoneFileClsid, profile_.path("gone/libvanished.so"));
    // The class key exists but has no InprocServer32 below it, which must give the same error as a
    // class with no key.
    SetDefault("CLSID\\" + FormatGuid(kNoServerClsid), "a class without a server");

    // The aggregation row needs a live object to pass as the outer one. It also keeps the server
    // loaded while the table runs.
    ComPtr<IUnknown> outer;
    ASSERT_EQ(CreateInstance(comtest::kCalculatorClsid, CLSCTX_ALL, IID_IUnknown, outer), S_OK);

    struct Case {
        const char* name;
        CLSID clsid;
        DWORD context;
        IID iid;
        IUnknown* outer;
        HRESULT hr;
    };
    const Case cases[] = {
        {"unregistered", kMissingClsid, CLSCTX_ALL, IID_IUnknown, nullptr, REGDB_E_CLASSNOTREG},
        {"no InprocServer32", kNoServerClsid, CLSCTX_ALL, IID_IUnknown, nullptr, REGDB_E_CLASSNOTREG},
        {"missing file", kGoneFileClsid, CLSCTX_ALL, IID_IUnknown, nullptr, CO_E_DLLNOTFOUND},
        {"missing export", kNoExportClsid, CLSCTX_ALL, IID_IUnknown, nullptr, CO_E_ERRORINDLL},
        {"refusing library", comtest::kRefusedClsid, CLSCTX_ALL, IID_IUnknown, nullptr, CLASS_E_CLASSNOTAVAILABLE},
        {"not in process", comtest::kCalculatorClsid, CLSCTX_LOCAL_SERVER, IID_IUnknown, nullptr,
         REGDB_E_CLASSNOTREG},
        {"interface not offered", comtest::kCalculatorClsid, CLSCTX_ALL, IID_ICatInformation, nullptr,
         E_NOINTERFACE},
        {"aggregation", comtest::kCalculatorClsid, CLSCTX_ALL, IID_IUnknown, outer.Get(), CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        void* out = this;  // a sentinel the call must clear
        EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &out), c.hr) << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
    }
    // With nowhere to put the result there is nothing to clear, and the call reports the bad
    // pointer itself.
    EXPECT_EQ(CoCreateInstance(comtest::kCalculatorClsid, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ComRuntime, CreatingNeedsAnInitializedThread)
{
    // The fixture has already initialized this thread, so a second call answers S_FALSE. It still
    // counts and needs its own CoUninitialize.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    HRESULT hr = S_OK;
    void* out = this;
    // Initialization belongs to a thread, and the new one has none although the main thread does.
    // The join comes before hr and out are read, as the thread writes both by reference.
    std::thread([&] { hr = CoCreateInstance(comtest::kCalculatorClsid, nullptr, CLSCTX_ALL, IID_IUnknown, &out); })
        .join();
    EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
}

// A factory whose product is itself: CreateInstance hands out another reference to the same
// object. The test can then tell by pointer identity which factory answered.
class Double final : public ComObject<IClassFactory, IID_IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override { return QueryInterface(iid, out); }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST_F(ComRuntime, RegisteredClassObjectsComeBeforeTheRegistry)
{
    ComPtr<IClassFactory> factory(new Double);
    DWORD cookie = 0;
    // The fixture has registered the same class id with the library, so both sources could answer
    // this request.
    ASSERT_EQ(CoRegisterClassObject(comtest::kCalculatorClsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    ComPtr<IClassFactory> created;
    ASSERT_EQ(CreateInstance(comtest::kCalculatorClsid, CLSCTX_ALL, IID_IClassFactory, created), S_OK);
    EXPECT_EQ(created.Get(), factory.Get());
    created.Reset();
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie is good for one revocation; the second try finds nothing registered under it.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    // The library was never loaded, so the registry entry was not used at all.
    EXPECT_FALSE(ServerLoaded());
}

// Reads one item at a time until Next stops answering S_OK, which uses up the enumerator. The
// fetched count may be null because just one item is asked for. Sorting makes the result
// independent of the order in which the registry lists its keys.
std::vector<GUID> Drain(IEnumGUID* enumerator)
{
    std::vector<GUID> out;
    GUID item;
    while (enumerator->Next(1, &item, nullptr) == S_OK)
        out.push_back(item);
    std::sort(out.begin(), out.end());
    return out;
}

// Puts an expected list into the order Drain returns, so the two can be compared directly.
std::vector<GUID> Sorted(std::vector<GUID> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

TEST_F(ComRuntime, CategoriesManagerListsClassesOfACategory)
{
    constexpr CATID kGateway{0x556AF6A3, 0xD471, 0x46B5, {0x82, 0x9F, 0x14, 0x10, 0x66, 0x9E, 0x30, 0x4C}};
    constexpr CATID kOther{0x556AF6A4, 0xD471, 0x46B5, {0x82, 0x9F, 0x14, 0x10, 0x66, 0x9E, 0x30, 0x4C}};
    const CLSID a = kMissingClsid, b = kNoExportClsid, c = kGoneFileClsid;
    // The category is carried by the name of the subkey, and the value stays empty. The name is
    // written in lower case while FormatGuid gives upper case, so matching must not depend on
    // case.
    auto mark = [](REFCLSID clsid, const char* kind, REFGUID category) {
        SetDefault("CLSID\\" + FormatGuid(clsid) + "\\" + kind + "\\" + text::ToLower(FormatGuid(category)), "");
    };
    mark(a, "Implemented Categories", kGateway);
    mark(b, "Implemented Categories", kOther);
    mark(c, "Implemented Categories", kGateway);
    mark(c, "Required Categories", kOther);

    ComPtr<ICatInformation> categories;
    ASSERT_EQ(CreateInstance(CLSID_StdComponentCategoriesMgr, CLSCTX_INPROC_SERVER, IID_ICatInformation, categories),
              S_OK);
    ComPtr<IEnumGUID> classes;
    // Both a and c implement the gateway category, but c requires kOther and the caller offers
    // nothing, so a alone remains.
    ASSERT_EQ(categories->EnumClassesOfCategories(1, &kGateway, 0, nullptr, classes.Put()), S_OK);
    EXPECT_EQ(Drain(classes.Get()), std::vector<GUID>{a});
    // Now the caller offers kOther, which lets c in; a requires nothing and stays.
    ASSERT_EQ(categories->EnumClassesOfCategories(1, &kGateway, 1, &kOther, classes.Put()), S_OK);
    EXPECT_EQ(Drain(classes.Get()), Sorted({a, c}));
    // A count of -1 switches that filter off, so the calculator registered by the fixture is
    // listed too, though it has no categories.
    ASSERT_EQ(categories->EnumClassesOfCategories(static_cast<ULONG>(-1), nullptr, static_cast<ULONG>(-1), nullptr,
                                                  classes.Put()),
              S_OK);
    EXPECT_EQ(Drain(classes.Get()), Sorted({a, b, c, comtest::kCalculatorClsid}));

    EXPECT_EQ(categories->IsClassOfCategories(a, 1, &kGateway, 0, nullptr), S_OK);
    EXPECT_EQ(categories->IsClassOfCategories(b, 1, &kGateway, 0, nullptr), S_FALSE);
    // This test writes no key for the class, and that is an error, unlike the S_FALSE above for a
    // known class outside the category.
    EXPECT_EQ(categories->IsClassOfCategories(kNoServerClsid, 1, &kGateway, 0, nullptr), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(categories->EnumImplCategoriesOfClass(c, classes.Put()), S_OK);
    EXPECT_EQ(Drain(classes.Get()), std::vector<GUID>{kGateway});

    // Next with a count past the end fetches what is left and says so.
    ASSERT_EQ(categories->EnumClassesOfCategories(1, &kGateway, 1, &kOther, classes.Put()), S_OK);
    GUID items[3];
    ULONG fetched = 0;
    EXPECT_EQ(classes->Next(3, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    // Back at the start there are two items again, so skipping three runs past the end as well.
    EXPECT_EQ(classes->Reset(), S_OK);
    EXPECT_EQ(classes->Skip(3), S_FALSE);
}

}  // namespace
