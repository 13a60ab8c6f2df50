// The page's gateway list: the category's members that can be created, each with its box,
// ticked from Gateways and stored back at Apply, against test gateways served from this
// binary and the sample plug-in loaded as a real in-process server.
#include "options_fixture.h"

#include "gateway/IGateway.h"
#include "qbwin/com_object.h"
#include "qbwin/resources.h"
#include "qbwin/text.h"
#include "sample_gateway/SampleGateway.h"

namespace optionstest {
namespace {

// How a test gateway behaves.
enum class Kind { Named, FailingName, EmptyName, NoGateway, NotCreated };

class FakeGateway final : public IGateway {
public:
    FakeGateway(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        const bool gateway = iid == IID_IGateway && kind_ != Kind::NoGateway;
        if (iid != IID_IUnknown && iid != IID_IDispatch && !gateway)
            return E_NOINTERFACE;
        *out = static_cast<IGateway*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT GetName(BSTR* name) override
    {
        if (kind_ == Kind::FailingName)
            return E_FAIL;
        *name = kind_ == Kind::EmptyName ? nullptr : Bstr(name_).Detach();
        return S_OK;
    }
    HRESULT Reserved() override { return E_NOTIMPL; }
    HRESULT SendDocs(BSTR, BSTR* reply) override
    {
        *reply = nullptr;
        return E_NOTIMPL;
    }

private:
    ~FakeGateway() = default;
    std::atomic<ULONG> refs_{0};
    std::string name_;
    Kind kind_;
};

class FakeFactory final : public ComObject<IClassFactory, IID_IClassFactory> {
public:
    FakeFactory(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {}
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override
    {
        *out = nullptr;
        if (kind_ == Kind::NotCreated)
            return E_OUTOFMEMORY;
        const ComPtr<IGateway> gateway(new FakeGateway(name_, kind_));
        return gateway->QueryInterface(iid, out);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    std::string name_;
    Kind kind_;
};

void SetDefault(const std::string& key, const std::string& value)
{
    RegKey made;
    ASSERT_EQ(made.Create(HKEY_CLASSES_ROOT, key, "", KEY_WRITE), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(made.get(), "", REG_SZ, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
}

class GatewaysTest : public OptionsTest {
protected:
    void TearDown() override
    {
        for (const DWORD cookie : cookies_)
            CoRevokeClassObject(cookie);
        OptionsTest::TearDown();
    }

    // A test gateway class: in the category unless told otherwise, served by this process.
    std::string AddGateway(std::string name, Kind kind = Kind::Named, bool inCategory = true)
    {
        const CLSID clsid{0x51A7E000u + static_cast<unsigned>(cookies_.size()), 0x1111, 0x4222,
                          {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
        const std::string text = FormatGuid(clsid);
        SetDefault("CLSID\\" + text, name);
        SetDefault("CLSID\\" + text + "\\InprocServer32", "/nonexistent/libgateway.so");
        if (inCategory)
            SetDefault("CLSID\\" + text + "\\Implemented Categories\\" + FormatGuid(CATID_Gateway), "");
        DWORD cookie = 0;
        const ComPtr<IUnknown> factory(new FakeFactory(std::move(name), kind));
        EXPECT_EQ(CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
        cookies_.push_back(cookie);
        return text;
    }

    ControlState List() const { return Read(IDC_GATEWAYS); }
    // A click on the row's box (the state image at the row's left) or on its name.
    void ClickRow(int row, bool onBox)
    {
        const HWND list = GetDlgItem(Page().m_hWnd, IDC_GATEWAYS);
        RECT rect{};
        ASSERT_TRUE(SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect)));
        const LPARAM at = MAKELPARAM(static_cast<unsigned>(onBox ? rect.left + 4 : rect.left + 40),
                                     static_cast<unsigned>((rect.top + rect.bottom) / 2));
        PostInputMessage(list, WM_LBUTTONDOWN, 1, at);  // the left button down
        PostInputMessage(list, WM_LBUTTONUP, 0, at);
        Settle();
    }

    std::vector<DWORD> cookies_;
};

constexpr int kTicked = 1, kEmpty = 2;

TEST_F(GatewaysTest, NoneInstalledListsNothingAndStoresAnEmptyValue)
{
    CConfig().SetString("Gateways", "{00000000-0000-0000-0000-000000000001}\t");
    OpenOptions();
    EXPECT_TRUE(List().items.empty());
    Type(IDC_USERNAME, "a");
    PressApply();
    EXPECT_EQ(Stored("Gateways"), "") << "an entry whose class is gone is dropped";
}

TEST_F(GatewaysTest, TheBoxTogglesAGatewayAndApplyStoresTheRecordOrder)
{
    const std::string a = AddGateway("Gateway A");
    const std::string b = AddGateway("Gateway B");
    CConfig().SetString("Gateways", b + "\t");
    OpenOptions();
    EXPECT_EQ(List().items, (std::vector<std::string>{"Gateway B", "Gateway A"})) << "the newest on top";
    EXPECT_EQ(List().stateImages, (std::vector<int>{kTicked, kEmpty}));

    ClickRow(1, false);
    EXPECT_EQ(List().stateImages, (std::vector<int>{kTicked, kEmpty})) << "a click on the name changes nothing";
    EXPECT_FALSE(Dirty());
    ClickRow(1, true);
    EXPECT_EQ(List().stateImages, (std::vector<int>{kTicked, kTicked}));
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(dialog_->StatusChanges(0), 1);
    PressApply();
    EXPECT_EQ(Stored("Gateways"), a + "\t" + b + "\t");

    ClickRow(0, true);
    PressApply();
    EXPECT_EQ(Stored("Gateways"), a + "\t");
}

TEST_F(GatewaysTest, OnlyGatewaysThatCanBeMadeAndNamedAreListed)
{
    AddGateway("not created", Kind::NotCreated);
    AddGateway("no IGateway", Kind::NoGateway);
    AddGateway("outside", Kind::Named, false);
    const std::string failing = AddGateway("failing", Kind::FailingName);
    const std::string empty = AddGateway("empty", Kind::EmptyName);
    CConfig().SetString("Gateways", failing + "\t" + empty + "\t");
    OpenOptions();
    EXPECT_EQ(List().items, (std::vector<std::string>{"", "Unspecified"}));
    EXPECT_EQ(List().stateImages, (std::vector<int>{kTicked, kTicked}));
    Type(IDC_USERNAME, "a");
    PressApply();
    EXPECT_EQ(Stored("Gateways"), failing + "\t" + empty + "\t");
}

TEST_F(GatewaysTest, SevenEnabledGatewaysReadBackWhole)
{
    std::string all;
    for (int i = 0; i < 7; ++i)
        all += AddGateway("G" + std::to_string(i)) + "\t";
    CConfig().SetString("Gateways", all);
    OpenOptions();
    EXPECT_EQ(List().stateImages, std::vector<int>(7, kTicked));
    Type(IDC_USERNAME, "a");
    PressApply();
    EXPECT_EQ(Stored("Gateways"), all);
    EXPECT_EQ(all.size(), 7u * 39u);

    // What the add-in reads: every entry, each made as the send makes it.
    std::string read;
    ASSERT_EQ(CConfig().GetString("Gateways", read), S_OK);
    for (std::size_t at = 0, next; (next = read.find('\t', at)) != std::string::npos; at = next + 1) {
        CGwInfo info;
        info.m_strCLSID = read.substr(at, next - at);
        EXPECT_EQ(info.Load(), S_OK) << info.m_strCLSID;
    }
}

TEST_F(GatewaysTest, TheSamplePluginIsListedAsAnyGateway)
{
    const HMODULE plugin = LoadLibrary(QB_SAMPLE_GATEWAY_PATH);
    ASSERT_TRUE(plugin);
    using Export = HRESULT (*)();
    ASSERT_EQ(reinterpret_cast<Export>(GetProcAddress(plugin, "DllRegisterServer"))(), S_OK);
    AddGateway("Gateway A");
    OpenOptions();
    const std::vector<std::string> rows = List().items;
    ASSERT_EQ(rows.size(), 2u);
    const auto sample = std::find(rows.begin(), rows.end(), "Sample Gateway");
    ASSERT_NE(sample, rows.end()) << "the plug-in names itself";
    ClickRow(static_cast<int>(sample - rows.begin()), true);
    PressApply();
    EXPECT_EQ(Stored("Gateways"), FormatGuid(samplegw::kClsid) + "\t");
    dialog_.reset();
    FreeLibrary(plugin);
}

TEST_F(GatewaysTest, ShowingThePageAgainStartsTheListAfresh)
{
    const std::string a = AddGateway("Gateway A");
    CConfig().SetString("Gateways", a + "\t");
    OpenOptions();
    ComPtr<IOleInPlaceObject> inPlace;
    ASSERT_EQ(ComPtr<IUnknown>(dialog_->Page(0)).QueryInterface(IID_IOleInPlaceObject, inPlace), S_OK);
    ASSERT_EQ(inPlace->InPlaceDeactivate(), S_OK);
    dialog_->ShowPage(0);
    Settle();
    EXPECT_EQ(List().items, std::vector<std::string>{"Gateway A"});
    EXPECT_EQ(Page().Gateways().m_Records.size(), 1u);
    EXPECT_EQ(dialog_->StatusChanges(0), 0) << "filling the new window is no change";
    Type(IDC_USERNAME, "a");
    PressApply();
    EXPECT_EQ(Stored("Gateways"), a + "\t") << "once";
}

// The category manager cannot be made: nothing is listed, and Apply keeps the choice stored.
class NoCategories final : public ComObject<IClassFactory, IID_IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID, void** out) override
    {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST_F(GatewaysTest, AFailedDiscoveryKeepsTheStoredGateways)
{
    const std::string a = AddGateway("Gateway A");
    CConfig().SetString("Gateways", a + "\t");
    DWORD cookie = 0;
    const ComPtr<IUnknown> failing(new NoCategories);
    ASSERT_EQ(CoRegisterClassObject(CLSID_StdComponentCategoriesMgr, failing.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    OpenOptions();
    EXPECT_TRUE(List().items.empty());
    Type(IDC_USERNAME, "a");
    PressApply();
    EXPECT_EQ(Stored("Gateways"), a + "\t");
    EXPECT_EQ(StoredAccount().UserName, "a") << "the rest is stored";
    CoRevokeClassObject(cookie);
}

}  // namespace
}  // namespace optionstest
