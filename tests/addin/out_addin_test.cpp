// The add-in's connection object against the simulated client: its interfaces and the
// ribbon's callback table, the custom UI, the button image, connecting twice, the ribbon's
// one-shot commands cleaning up on every path, and start-up and shut-down on each kind of host.
#include <memory>

#include "AddinState.h"
#include "CmdBar.h"
#include "ExplorerEvents.h"
#include "InspectorsEvents.h"
#include "OutAddIn.h"
#include "OutlookEvents.h"
#include "host/addins/custom_ui.h"
#include "host/core/events.h"
#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/word/word_application.h"
#include "qbwin/gdi.h"
#include "qbwin/global_memory.h"
#include "qbwin/text.h"
#include "support/host/host_fixture.h"

namespace hosttest {
namespace {

using namespace qbwin;
using namespace qbhost;

// The object as the class factory hands it out: one reference, counted live.
struct AddinRef {
    AddinRef() : object(new COutAddIn)
    {
        ++g_nLiveObjects;
        object->AddRef();
    }
    ~AddinRef() { object->Release(); }
    COutAddIn* object;
};

class OutAddInTest : public HostTest {
protected:
    void SetUp() override
    {
        InstallExamples(profile_.dir());
        g_bRibbonInUse = 0;
    }
    void TearDown() override
    {
        g_bRibbonInUse = 0;
        HostTest::TearDown();
    }

    // Through IDispatch, as the ribbon calls: the callback by name with one control argument.
    HRESULT Callback(COutAddIn& addin, const char* name, VARIANT* result, UINT args = 1)
    {
        std::u16string wide = text::Utf8ToUtf16(name);
        LPOLESTR names[] = {wide.data()};
        DISPID id = DISPID_UNKNOWN;
        if (const HRESULT hr = addin.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); FAILED(hr))
            return hr;
        VARIANT control[2] = {Variant::Dispatch(App()).Get(), Variant::Dispatch(App()).Get()};
        DISPPARAMS params{control, nullptr, args, 0};
        return addin.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    }

    void Start(COutAddIn& addin)
    {
        SAFEARRAY* custom = nullptr;
        ASSERT_EQ(addin.OnConnection(App(), ext_cm_Startup, nullptr, &custom), S_OK);
        ASSERT_EQ(addin.OnStartupComplete(&custom), S_OK);
    }
    void Stop(COutAddIn& addin)
    {
        SAFEARRAY* custom = nullptr;
        EXPECT_EQ(addin.OnBeginShutdown(&custom), S_OK);
        EXPECT_EQ(addin.OnDisconnection(ext_dm_HostShutdown, &custom), S_OK);
    }
};

TEST_F(OutAddInTest, InterfacesAndTheCallbackTable)
{
    StartHost();
    const std::int32_t live = g_nLiveObjects;
    {
        const AddinRef addin;
        IUnknown* out = nullptr;
        EXPECT_EQ(addin.object->QueryInterface(IID_IDTExtensibility2, nullptr), E_POINTER);
        EXPECT_EQ(addin.object->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&out)), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(g_bRibbonInUse, 0);
        ASSERT_EQ(addin.object->QueryInterface(IID_IRibbonExtensibility, reinterpret_cast<void**>(&out)), S_OK);
        EXPECT_EQ(g_bRibbonInUse, 1) << "set by the first ask for the ribbon";
        out->Release();

        UINT count = 7;
        EXPECT_EQ(addin.object->GetTypeInfoCount(&count), E_FAIL);
        struct Case {
            const char* name;
            UINT args;
            HRESULT result;
        };
        const Case cases[] = {
            {"pcmsendclicked", 1, DISP_E_UNKNOWNNAME},  // names are case-sensitive
            {"NoSuchCallback", 1, DISP_E_UNKNOWNNAME},
            {"pcmSendClicked", 2, DISP_E_BADPARAMCOUNT},
            {"GetCustomImage", 0, DISP_E_BADPARAMCOUNT},
        };
        for (const Case& c : cases) {
            Variant result;
            EXPECT_EQ(Callback(*addin.object, c.name, result.Put(), c.args), c.result) << c.name;
        }
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        EXPECT_EQ(addin.object->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
                  DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(addin.object->Invoke(1, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
                  DISP_E_UNKNOWNINTERFACE);
        EXPECT_EQ(addin.object->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_POINTER);
        EXPECT_EQ(g_nLiveObjects, live + 1);
    }
    EXPECT_EQ(g_nLiveObjects, live) << "the last Release counts the object out";
}

TEST_F(OutAddInTest, TheCustomUIIsOneDocumentForEveryRibbon)
{
    const AddinRef addin;
    EXPECT_EQ(addin.object->GetCustomUI(nullptr, nullptr), E_POINTER);
    std::string first;
    for (const char* id : {"Microsoft.Outlook.Mail.Compose", "Microsoft.Outlook.Explorer", "No.Such.Ribbon"}) {
        Bstr ribbonId(std::string_view{id});
        Bstr xml;
        ASSERT_EQ(addin.object->GetCustomUI(ribbonId.Get(), xml.Put()), S_OK);
        CustomUI ui;
        std::string problem;
        ASSERT_EQ(ParseCustomUI(xml.Utf8(), ui, problem), S_OK) << problem;
        ASSERT_EQ(ui.controls.size(), 4u);
        EXPECT_EQ(ui.Find("pcmSyncTasks")->label, "Quilltally-It");
        EXPECT_EQ(ui.Find("pcmSyncTasksGroup")->label, "Parchmentia");
        if (first.empty())
            first = xml.Utf8();
        EXPECT_EQ(xml.Utf8(), first) << id;
    }
}

TEST_F(OutAddInTest, TheButtonImageNeedsAResultAndLeavesNothingBehind)
{
    StartHost();
    const AddinRef addin;
    EXPECT_EQ(Callback(*addin.object, "GetCustomImage", nullptr), E_POINTER);
    const std::size_t objects = GdiObjectCount(), blocks = GlobalBlockCount();
    {
        Variant picture;
        ASSERT_EQ(Callback(*addin.object, "GetCustomImage", picture.Put()), S_OK);
        ASSERT_EQ(picture.Type(), VT_DISPATCH);
        EXPECT_EQ(Number(Get(picture.Get().pdispVal, "Type")), 1) << "a bitmap picture";
        EXPECT_EQ(GlobalBlockCount(), blocks) << "the image's copy is freed";
    }
    EXPECT_EQ(GdiObjectCount(), objects) << "the picture took its bitmap with it";
}

TEST_F(OutAddInTest, ASecondConnectionLetsTheFirstApplicationGo)
{
    StartHost();
    const int before = host_->LiveObjects();
    const AddinRef addin;
    SAFEARRAY* custom = nullptr;
    EXPECT_EQ(addin.object->OnConnection(nullptr, ext_cm_Startup, nullptr, &custom), E_POINTER);
    {
        const ComPtr<IDispatch> other = Object(App(), "CreateItem", {I4(0)});
        ASSERT_EQ(addin.object->OnConnection(other.Get(), ext_cm_Startup, nullptr, &custom), S_OK);
    }
    EXPECT_EQ(host_->LiveObjects(), before + 1) << "the add-in holds the first object";
    ASSERT_EQ(addin.object->OnConnection(App(), ext_cm_Startup, nullptr, &custom), S_OK);
    EXPECT_EQ(host_->LiveObjects(), before) << "and lets it go for the second";
    EXPECT_EQ(addin.object->Application(), App());
    EXPECT_EQ(addin.object->OnAddInsUpdate(&custom), S_OK);
    EXPECT_EQ(addin.object->OnDisconnection(ext_dm_HostShutdown, &custom), S_OK);
    EXPECT_EQ(addin.object->Application(), nullptr);
}

TEST_F(OutAddInTest, TheRibbonsSendCommandLetsGoOfEverythingOnEveryPath)
{
    StartHost();
    const AddinRef addin;
    Start(*addin.object);
    ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
    ASSERT_EQ(Put(mail.Get(), "To", Str("Bob Marsh")), S_OK);
    ASSERT_EQ(Invoke(mail.Get(), "Display", kMethod), S_OK);
    const int live = host_->LiveObjects();
    const HRESULT refused = static_cast<HRESULT>(0x80040119u);
    struct Case {
        const char* kind;
        const char* member;
    };
    for (const Case c : {Case{"Application", "ActiveInspector"}, Case{"Inspector", "CurrentItem"},
                         Case{"Recipients", "ResolveAll"}, Case{"MailItem", "Recipients"}}) {
        host_->session().FailMember(c.kind, c.member, refused);
        Variant result;
        EXPECT_EQ(Callback(*addin.object, "pcmSendClicked", result.Put()), refused) << c.kind << "." << c.member;
        host_->session().FailMember(c.kind, c.member, S_OK);
        EXPECT_EQ(host_->LiveObjects(), live) << c.kind << "." << c.member << ": the item and recipients let go";
    }
    mail.Reset();
    Stop(*addin.object);
}

TEST_F(OutAddInTest, StartUpAndShutDownInTheClient)
{
    HostOptions options;
    options.curVer = "Outlook.Application.11";
    StartHost(options);
    const AddinRef addin;
    Start(*addin.object);
    ASSERT_TRUE(addin.object->InspectorsSink() && addin.object->ApplicationSink() && addin.object->ExplorerSink());
    EXPECT_FALSE(addin.object->WordSink());
    Explorer& explorer = *host_->App().ActiveExplorer();
    EXPECT_EQ(explorer.SinkCount(IID_ExplorerEvents), 1u);
    ASSERT_TRUE(addin.object->ExplorerBar());
    EXPECT_EQ(addin.object->ExplorerBar()->Buttons().size(), 1u);

    // The Options dialog gets the options library's page; a send goes on.
    EXPECT_EQ(host_->App().OptionsPagesAdd(),
              (std::vector<std::pair<std::string, std::string>>{{"Quillprefs.PropPage", "Quillbrook"}}));
    CancelFlag cancel;
    const ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
    host_->App().Fire(IID_ApplicationEvents, kItemSend, {ObjectValue(mail.Get()), cancel.Ref()});
    EXPECT_FALSE(cancel.Set());

    // The sync bar: hidden right after start-up, shown in task folders only, and a folder
    // whose item type cannot be read leaves it as it is.
    CommandBar& bar = *explorer.Bars().Find("Quillbrook");
    explorer.Select({});
    EXPECT_FALSE(bar.Visible());
    explorer.SwitchTo("Tasks");
    EXPECT_TRUE(bar.Visible());
    host_->session().FailMember("MAPIFolder", "DefaultItemType", E_FAIL);
    explorer.SwitchTo("Inbox");
    EXPECT_TRUE(bar.Visible()) << "the type could not be read";
    host_->session().FailMember("MAPIFolder", "DefaultItemType", S_OK);
    explorer.SwitchTo("Inbox");
    EXPECT_FALSE(bar.Visible());

    // The user turns the add-in off: everything goes, and the host's later shut-down finds
    // nothing to do.
    SAFEARRAY* custom = nullptr;
    EXPECT_EQ(addin.object->OnDisconnection(ext_dm_UserClosed, &custom), S_OK);
    EXPECT_FALSE(addin.object->InspectorsSink() || addin.object->ApplicationSink() || addin.object->ExplorerSink());
    EXPECT_FALSE(addin.object->ExplorerBar());
    EXPECT_EQ(explorer.SinkCount(IID_ExplorerEvents), 0u);
    EXPECT_FALSE(explorer.Bars().Find("Quillbrook"));
    EXPECT_EQ(addin.object->OnBeginShutdown(&custom), S_OK);
}

TEST_F(OutAddInTest, AHostNotNamedOutlookGetsOnlyTheWordSink)
{
    StartHost();
    const AddinRef addin;
    WordApplication& word = host_->Word();
    SAFEARRAY* custom = nullptr;
    ASSERT_EQ(addin.object->OnConnection(&word, ext_cm_Startup, nullptr, &custom), S_OK);
    ASSERT_EQ(addin.object->OnStartupComplete(&custom), S_OK);
    EXPECT_TRUE(addin.object->WordSink());
    EXPECT_FALSE(addin.object->InspectorsSink() || addin.object->ApplicationSink() || addin.object->ExplorerSink());
    // Without a bar of its name, an activated document changes nothing.
    const ComPtr<WordDocument> document = word.OpenDocument("Letter", false);
    word.Activate(*document);
    EXPECT_FALSE(word.Bars().Find("Quillbrook"));
    EXPECT_EQ(addin.object->OnBeginShutdown(&custom), S_OK);
    EXPECT_EQ(word.SinkCount(IID_WordApplicationEvents2), 0u);
    EXPECT_EQ(addin.object->OnDisconnection(ext_dm_HostShutdown, &custom), S_OK);
}

}  // namespace
}  // namespace hosttest
