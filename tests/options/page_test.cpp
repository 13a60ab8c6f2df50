// The options page in the client's Options dialog, driven as a person would: what it shows
// of the stored settings, what it stores at Apply, how it reports changes.
#include "options_fixture.h"

#include "Resource.h"
#include "qbwin/ole_control.h"
#include "service/Credentials.h"
#include "settings/ServerChoice.h"

namespace optionstest {
namespace {

// Answers every box with its first button and keeps its text.
struct Boxes {
    std::vector<std::string> texts;
    MessageBoxHook hook{[this](const MessageBoxInfo& box) {
        texts.push_back(box.text);
        PressMessageBoxButton(box.window, box.buttons.front());
    }};
};

using PageTest = OptionsTest;

TEST_F(PageTest, AFreshProfileShowsTheDefaultsAndNothingChanged)
{
    OpenOptions();
    EXPECT_EQ(dialog_->Caption(0), "Quillbrook");
    EXPECT_EQ(TextOf(IDC_USERNAME), "");
    EXPECT_EQ(TextOf(IDC_CONTEXTID), "");
    EXPECT_EQ(Read(IDC_SERVER).items, (std::vector<std::string>{"production", "sandbox"}));
    EXPECT_EQ(Read(IDC_SERVER).selection, 1);
    for (const int box : {IDC_MAKERECEIPT, IDC_SHOWRECEIPT, IDC_GOTOSHORTCUTS})
        EXPECT_EQ(Read(box).check, BST_CHECKED) << box;
    EXPECT_EQ(TextOf(IDC_VERSION), " 1.0.0.24");
    EXPECT_FALSE(Dirty());
    EXPECT_EQ(dialog_->StatusChanges(0), 0) << "filling the controls is no change";
    EXPECT_FALSE(Read(qbhost::kOptionsApplyId).enabled);
    EXPECT_TRUE(Page().IsInitialised());

    // The context identifier is a secret: shown as a password is.
    const HWND page = Page().m_hWnd;
    EXPECT_TRUE(GetWindowLongPtr(GetDlgItem(page, IDC_CONTEXTID), GWL_STYLE) & ES_PASSWORD);
    EXPECT_FALSE(GetWindowLongPtr(GetDlgItem(page, IDC_USERNAME), GWL_STYLE) & ES_PASSWORD);
    for (const int edit : {IDC_USERNAME, IDC_CONTEXTID})
        EXPECT_EQ(SendMessage(GetDlgItem(page, edit), EM_GETLIMITTEXT, 0, 0), 127) << edit;
}

TEST_F(PageTest, TheStoredServerChoosesTheEntryAsTheLogonPromptDoes)
{
    struct Case {
        std::optional<std::string> stored;
        int entry;  // of "production", "sandbox"; -1: none
    };
    const Case cases[] = {{std::nullopt, 1}, {"sandbox", 1},  {"production", 0}, {"PRODUCTION", 0},
                          {"s", 1},          {"prod", 0},     {"staging", -1},   {"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? "\"" + *c.stored + "\"" : "absent");
        RegKey key;
        key.Open(HKEY_CURRENT_USER, CConfig().GetKeyPath(), KEY_ALL_ACCESS);
        RegDeleteValue(key.get(), "Server");
        if (c.stored)
            CConfig().SetString("Server", *c.stored);
        OpenOptions();
        EXPECT_EQ(Read(IDC_SERVER).selection, c.entry);
        CConfig config;
        EXPECT_EQ(ServerEntryFor({"production", "sandbox"}, StoredServerLabel(config)), c.entry)
            << "the logon prompt's reading";
        dialog_.reset();
    }
}

TEST_F(PageTest, NoServerChosenStoresAnEmptyServerAndTheProductionHost)
{
    StoreAccount("ann", "ctx-1", "staging");
    OpenOptions();
    ASSERT_EQ(Read(IDC_SERVER).selection, -1);
    Type(IDC_USERNAME, "e");
    PressApply();
    EXPECT_EQ(Stored("Server"), "");
    EXPECT_EQ(Stored("Host"), kProductionHost);
    EXPECT_EQ(StoredAccount().UserName, TextOf(IDC_USERNAME));
    EXPECT_EQ(StoredAccount("").UserName, TextOf(IDC_USERNAME)) << "the label is empty: the same value";
}

TEST_F(PageTest, PreferencesShowAndStoreEachCombination)
{
    struct Case {
        DWORD make, show, gotoShortcut;
    };
    for (const Case c : {Case{1, 1, 1}, Case{0, 1, 0}, Case{1, 0, 1}, Case{0, 0, 0}, Case{7, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.make << c.show << c.gotoShortcut);
        CConfig config;
        config.SetDword("MakeReceipt", c.make);
        config.SetDword("ShowReceipt", c.show);
        config.SetDword("GotoShortcuts", c.gotoShortcut);
        OpenOptions();
        EXPECT_EQ(Read(IDC_MAKERECEIPT).check, c.make ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(Read(IDC_SHOWRECEIPT).check, c.show ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_TRUE(Read(IDC_SHOWRECEIPT).enabled) << "the rule of the first box applies to clicks only";
        EXPECT_EQ(Read(IDC_GOTOSHORTCUTS).check, c.gotoShortcut ? BST_CHECKED : BST_UNCHECKED);
        ClickOn(IDC_GOTOSHORTCUTS);
        PressApply();
        EXPECT_EQ(StoredNumber("MakeReceipt"), c.make ? 1u : 0u);
        EXPECT_EQ(StoredNumber("ShowReceipt"), c.show ? 1u : 0u);
        EXPECT_EQ(StoredNumber("GotoShortcuts"), c.gotoShortcut ? 0u : 1u);
        dialog_.reset();
    }
}

TEST_F(PageTest, ClearingTheReceiptClearsAndDisablesShowingIt)
{
    OpenOptions();
    ClickOn(IDC_MAKERECEIPT);
    EXPECT_EQ(Read(IDC_MAKERECEIPT).check, BST_UNCHECKED);
    EXPECT_EQ(Read(IDC_SHOWRECEIPT).check, BST_UNCHECKED);
    EXPECT_FALSE(Read(IDC_SHOWRECEIPT).enabled);
    ClickOn(IDC_MAKERECEIPT);
    EXPECT_TRUE(Read(IDC_SHOWRECEIPT).enabled);
    EXPECT_EQ(Read(IDC_SHOWRECEIPT).check, BST_UNCHECKED) << "its tick stays cleared";
    EXPECT_EQ(dialog_->StatusChanges(0), 2);
}

TEST_F(PageTest, EachChangeTellsTheSiteOnceAndApplyKeepsThePageDirty)
{
    OpenOptions();
    Type(IDC_USERNAME, "abc");
    EXPECT_EQ(dialog_->StatusChanges(0), 3) << "one per keystroke";
    EXPECT_TRUE(Dirty());
    EXPECT_TRUE(Read(qbhost::kOptionsApplyId).enabled);
    ClickOn(IDC_SHOWRECEIPT);
    EXPECT_EQ(dialog_->StatusChanges(0), 4);
    PressApply();
    EXPECT_TRUE(Dirty()) << "Apply does not reset the dirty flag";
    EXPECT_EQ(StoredAccount().UserName, "abc");

    // Late-bound callers reach the same members by name.
    Variant dirty;
    EXPECT_EQ(hosttest::Invoke(Pages(), "Dirty", hosttest::kGet, {}, &dirty), S_OK);
    EXPECT_EQ(dirty.Get().boolVal, VARIANT_TRUE);
    EXPECT_EQ(hosttest::Invoke(Pages(), "apply", hosttest::kMethod), S_OK);
    EXPECT_EQ(Pages()->get_Dirty(nullptr), E_POINTER);
}

TEST_F(PageTest, ASiteWithoutThePageSiteStillMakesThePageDirty)
{
    OpenOptions({.pageSites = false});
    Type(IDC_CONTEXTID, "x");
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(dialog_->StatusChanges(0), 0);
    EXPECT_FALSE(Read(qbhost::kOptionsApplyId).enabled) << "the client was never told";
}

TEST_F(PageTest, ChoosingAServerShowsItsAccount)
{
    StoreAccount("ann", "ctx-1");
    OpenOptions();
    ChooseServer("production");
    EXPECT_EQ(TextOf(IDC_USERNAME), "ann") << "no account of that label: the name stays";
    EXPECT_EQ(TextOf(IDC_CONTEXTID), "");
    ChooseServer("sandbox");
    EXPECT_EQ(TextOf(IDC_USERNAME), "ann") << "none for sandbox: the current account";
    EXPECT_EQ(TextOf(IDC_CONTEXTID), "ctx-1");
    EXPECT_TRUE(Dirty());
    dialog_.reset();

    StoreAccount("pat", "p-ctx", "production");
    StoreAccount("ann", "ctx-1", "sandbox");
    OpenOptions();
    ChooseServer("production");
    EXPECT_EQ(TextOf(IDC_USERNAME), "pat");
    EXPECT_EQ(TextOf(IDC_CONTEXTID), "p-ctx");
    EXPECT_EQ(Stored("Server"), "sandbox") << "nothing is stored before Apply";
}

TEST_F(PageTest, ApplyStoresWhatTheNextSettingsReadSees)
{
    OpenOptions();
    ChooseServer("production");
    Type(IDC_USERNAME, "  bob ");
    Paste(IDC_CONTEXTID, " c\t2 ");
    ClickOn(IDOK);
    EXPECT_EQ(Dialog(), HWND{}) << "OK applied and closed";
    EXPECT_EQ(Stored("Server"), "production");
    EXPECT_EQ(Stored("Host"), kProductionHost);
    EXPECT_EQ(g_strHost, kProductionHost);
    for (const auto label : {std::optional<std::string_view>{}, std::optional<std::string_view>{"production"}}) {
        EXPECT_EQ(StoredAccount(label).UserName, "bob");
        EXPECT_EQ(StoredAccount(label).ContextIdentifier, "c\t2") << "a TAB in the context identifier stays";
    }
    std::string url;
    EXPECT_EQ(CConfig().GetServiceUrl(url), S_OK);
    EXPECT_NE(url.find(kProductionHost), std::string::npos) << url;

    // The page shown again reads it back.
    OpenOptions();
    EXPECT_EQ(TextOf(IDC_USERNAME), "bob");
    EXPECT_EQ(Read(IDC_SERVER).selection, 0);
}

TEST_F(PageTest, CancelStoresNothing)
{
    StoreAccount("ann", "ctx-1");
    OpenOptions();
    Type(IDC_USERNAME, "x");
    ClickOn(IDCANCEL);
    EXPECT_EQ(Dialog(), HWND{});
    EXPECT_EQ(StoredAccount().UserName, "ann");
    EXPECT_EQ(Stored("Server"), "<absent>");
}

TEST_F(PageTest, ApplyStoresNothingUnlessThePageShowedTheStoredValues)
{
    StoreAccount("ann", "ctx-1", "production");
    CConfig().SetDword("MakeReceipt", 0);
    CConfig().SetString("Gateways", "{A}\t");
    const auto unchanged = [&] {
        EXPECT_EQ(StoredAccount().UserName, "ann");
        EXPECT_EQ(Stored("Server"), "production");
        EXPECT_EQ(StoredNumber("MakeReceipt"), 0u);
        EXPECT_EQ(Stored("Gateways"), "{A}\t");
        EXPECT_NE(Stored("Host"), kProductionHost);
    };

    // Never shown: the page was made and sited only.
    ComPtr<PropertyPage> page;
    ASSERT_EQ(CoCreateInstance(CLSID_PropPage, nullptr, CLSCTX_INPROC_SERVER, IID_PropertyPage, page.PutVoid()), S_OK);
    ComPtr<IOleObject> ole;
    ASSERT_EQ(page.QueryInterface(IID_IOleObject, ole), S_OK);
    EXPECT_EQ(page->Apply(), S_OK);
    unchanged();

    // Shown, then taken down.
    OpenOptions();
    Type(IDC_USERNAME, "x");
    ComPtr<IOleInPlaceObject> inPlace;
    ASSERT_EQ(ComPtr<IUnknown>(dialog_->Page(0)).QueryInterface(IID_IOleInPlaceObject, inPlace), S_OK);
    EXPECT_EQ(inPlace->InPlaceDeactivate(), S_OK);
    EXPECT_EQ(Pages()->Apply(), S_OK);
    unchanged();
}

TEST_F(PageTest, AnAccountTheStoreCannotHoldIsRefusedWithAMessage)
{
    StoreAccount("ann", "ctx-1");
    OpenOptions();
    Type(IDC_USERNAME, std::string(130, 'u'));
    EXPECT_EQ(TextOf(IDC_USERNAME).size(), 127u) << "the edit holds no more";

    struct Case {
        const char* what;
        std::string user, context;
        unsigned message;
    };
    const Case cases[] = {
        {"129 characters with the TAB", std::string(64, 'u'), std::string(64, 'c'), IDS_ACCOUNTTOOLONG},
        {"accented, counted in characters", std::string(100, 'u'), std::string(28, 'c') + "\xC3\xA9", IDS_ACCOUNTTOOLONG},
        {"a TAB in the user name", "ann\tx", "ctx-1", IDS_TABINUSERNAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Paste(IDC_USERNAME, c.user);
        Paste(IDC_CONTEXTID, c.context);
        Boxes boxes;
        ClickOn(IDOK);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{LoadOptionsString(c.message)});
        EXPECT_NE(Dialog(), HWND{}) << "the dialog stays open";
        EXPECT_EQ(StoredAccount().UserName, "ann");
        EXPECT_EQ(Stored("Server"), "<absent>");
        EXPECT_EQ(Pages()->Apply(), E_INVALIDARG);
    }

    Paste(IDC_USERNAME, std::string(64, 'u'));
    Paste(IDC_CONTEXTID, std::string(63, 'c'));
    PressApply();
    EXPECT_EQ(StoredAccount().UserName, std::string(64, 'u')) << "128 characters fit";
    EXPECT_EQ(StoredAccount().ContextIdentifier, std::string(63, 'c'));
}

TEST_F(PageTest, ThePageFollowsTheContainersBackColourAndExtent)
{
    OpenOptions({.backColor = RGB(10, 20, 30)});
    EXPECT_EQ(Page().BackColor(), RGB(10, 20, 30));
    dialog_->SetAmbientBackColor(RGB(200, 100, 0));
    EXPECT_EQ(Page().BackColor(), RGB(200, 100, 0));

    ComPtr<IOleObject> ole;
    ASSERT_EQ(ComPtr<IUnknown>(dialog_->Page(0)).QueryInterface(IID_IOleObject, ole), S_OK);
    SIZEL extent;
    ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    RECT window{};
    GetWindowRect(Page().m_hWnd, &window);
    EXPECT_EQ(HimetricToPixels(extent.cx), window.right - window.left) << "273 dialog units";
    EXPECT_EQ(HimetricToPixels(extent.cy), window.bottom - window.top) << "229 dialog units";
    DWORD status = 0;
    EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 131473u);
    EXPECT_EQ(ole->GetExtent(DVASPECT_CONTENT, nullptr), E_POINTER);

    // One object behind every interface the client and late-bound callers ask for.
    const ComPtr<IUnknown> object(dialog_->Page(0));
    for (const IID* iid : {&IID_IDispatch, &IID_IPropPage, &IID_PropertyPage, &IID_IOleObject, &IID_IOleWindow,
                           &IID_IOleInPlaceObject, &IID_IOleControl}) {
        ComPtr<IUnknown> asked, identity;
        ASSERT_EQ(object.QueryInterface(*iid, asked), S_OK);
        ASSERT_EQ(asked.QueryInterface(IID_IUnknown, identity), S_OK);
        EXPECT_EQ(identity.Get(), object.Get());
    }
}

TEST_F(PageTest, TheModalDialogAppliesOnOk)
{
    std::vector<std::string> opened;
    const DialogHook hook([&](const DialogInfo& info) {
        opened.push_back(info.caption);
        EXPECT_TRUE(qbtest::Step(TypeText(info.window, IDC_USERNAME, "mo")));
        EXPECT_TRUE(qbtest::Step(Click(info.window, IDC_SHOWRECEIPT)));
        EXPECT_TRUE(qbtest::Step(Click(info.window, IDOK)));
    });
    qbhost::OptionsDialog dialog(host_->App());
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(opened, std::vector<std::string>{"Options"});
    EXPECT_EQ(StoredAccount().UserName, "mo");
    EXPECT_EQ(StoredNumber("ShowReceipt"), 0u);
    EXPECT_EQ(dialog.PageCount(), 0u) << "the pages went with the dialog";
    EXPECT_EQ(adder_->heard, 1);
}

}  // namespace
}  // namespace optionstest
