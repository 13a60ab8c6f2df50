// The registered add-in library as the client loads it: the whole lifecycle for client
// versions 11, 12 and 14 and for the word processor, its ribbon and the image its callback
// draws, its bars and Outlook-bar shortcuts, shut-down, and the library unloaded afterwards.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "host/addins/addin_manager.h"
#include "host/addins/extensibility.h"
#include "host/core/events.h"
#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/outlook/inspectors.h"
#include "host/word/word_application.h"
#include "qbwin/gdi.h"
#include "qbwin/msgbox.h"
#include "qbwin/picture.h"
#include "qbwin/ui_automation.h"
#include "support/host/host_fixture.h"

namespace e2etest {
namespace {

using namespace qbwin;
using namespace qbhost;
using hosttest::Get;
using hosttest::I4;
using hosttest::Invoke;
using hosttest::Number;
using hosttest::Object;
using hosttest::Put;
using hosttest::Str;
using hosttest::Text;

constexpr const char* kBarName = "Quillbrook";

// Fixture for a client that has the add-in connected. A test calls StartClient, works through
// host_, lets go of its own COM references and ends with QuitAndCheckUnloaded.
class Loaded : public hosttest::HostTest {
protected:
    // The example data has to be in the profile before a host starts on it; the tests count on its
    // received mail and its Outlook-bar group.
    void SetUp() override { hosttest::InstallExamples(profile_.dir()); }

    // Registers the library for the client version, then starts the client, which loads it.
    void StartClient(int version, HostOptions options = {})
    {
        // Version 11, for example, gives "Outlook.Application.11". It is written before Register,
        // which reads the version to choose the hive for the add-in's key.
        options.curVer = "Outlook.Application." + std::to_string(version);
        ASSERT_EQ(WriteClientVersion(options.curVer), S_OK);
        {
            // Scoped so that this handle is freed before the client starts; from then on the test
            // itself does not keep the library loaded.
            const Exports library;
            ASSERT_EQ(library.Register(), S_OK);
        }
        StartHost(options);
        // The add-in must be the one connected, and a report made while loading fails the test
        // with its text.
        ASSERT_EQ(host_->Addins().Connected(), std::vector<std::string>{kProgId});
        for (const AddinReport& report : host_->Addins().Reports())
            ADD_FAILURE() << report.Line();
    }

    ComPtr<IDispatch> NewMailWindow(const std::string& subject)
    {
        // Item type 0 is a mail item. The checks here are EXPECT, since ASSERT cannot be used in a
        // function that returns a value.
        const ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
        EXPECT_EQ(Put(mail.Get(), "Subject", Str(subject)), S_OK);
        EXPECT_EQ(Invoke(mail.Get(), "Display", hosttest::kMethod), S_OK);
        // Display has made the new window the active one, so this returns that window and not the
        // mail. The caller must reset it before quitting.
        return Object(App(), "ActiveInspector");
    }

    // Follows the active window, so a test takes the reference right after opening the one it
    // means. There must be an open window, as the pointer is not checked.
    Inspector& Window() const { return *host_->App().AllInspectors().Active(); }
    CommandBar* ExplorerBar() const { return host_->App().ActiveExplorer()->Bars().Find(kBarName); }
    // Points into the store's own list, or is null when no group has the add-in's name. It reads
    // the store and not the client's objects, so it also works after Quit.
    const GroupRecord* OutlookBarGroup() const
    {
        for (const GroupRecord& group : host_->session().Store().OutlookBar()) {
            if (group.name == kBarName)
                return &group;
        }
        return nullptr;
    }
    // Names in their stored order; a missing group and a group without shortcuts both give an
    // empty list.
    std::vector<std::string> Shortcuts() const
    {
        std::vector<std::string> names;
        if (const GroupRecord* group = OutlookBarGroup()) {
            for (const ShortcutRecord& shortcut : group->shortcuts)
                names.push_back(shortcut.name);
        }
        return names;
    }
    // A COM reference still held by the test would count as a live object here, so callers reset
    // theirs first. host_ itself stays, and its store can be read afterwards.
    void QuitAndCheckUnloaded()
    {
        host_->Quit();
        EXPECT_EQ(host_->LiveObjects(), 0) << "a reference was not given back";
        EXPECT_FALSE(LibraryLoaded()) << "the library could not be unloaded";
    }
};

TEST_F(Loaded, Version11GivesEveryNewMailWindowItsBarAndTheExplorerItsSyncBar)
{
    StartClient(11);
    EXPECT_TRUE(host_->Addins().ribbon().Empty()) << "this client asks for no ribbon";
    ASSERT_TRUE(ExplorerBar());
    ASSERT_TRUE(ExplorerBar()->Button("Quilltally-It"));
    EXPECT_FALSE(ExplorerBar()->Visible()) << "hidden until a task folder shows";
    host_->App().ActiveExplorer()->SwitchTo("Tasks");
    EXPECT_TRUE(ExplorerBar()->Visible());
    host_->App().ActiveExplorer()->SwitchTo("Inbox");
    EXPECT_FALSE(ExplorerBar()->Visible());
    // Two insertions at position 1 leave the later one in front, so this order also shows that
    // "Sent Items" was added before "Receipts".
    EXPECT_EQ(Shortcuts(), (std::vector<std::string>{"Receipts", "Sent Items"})) << "both at position 1";
    EXPECT_EQ(OutlookBarGroup()->viewType, 2);

    ComPtr<IDispatch> first = NewMailWindow("First");
    Inspector& firstWindow = Window();
    ComPtr<IDispatch> second = NewMailWindow("Second");
    Inspector& secondWindow = Window();
    // The tag tells the windows' buttons apart: the first window opened has number 0, the second
    // number 1.
    for (const auto& [window, tag] : {std::pair{&firstWindow, "qb0l;"}, std::pair{&secondWindow, "qb1l;"}}) {
        CommandBar* bar = window->Bars().Find(kBarName);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->Visible());
        ASSERT_TRUE(bar->Button("Quillbrook-It"));
        EXPECT_EQ(bar->Button("Quillbrook-It")->Tag(), tag);
    }
    // A received mail's window gets nothing.
    ComPtr<IDispatch> received = ItemAt(6, 1);
    // Display makes the received mail's window the active one, which is what Window() means in the
    // next check.
    ASSERT_EQ(Invoke(received.Get(), "Display", hosttest::kMethod), S_OK);
    EXPECT_FALSE(Window().Bars().Find(kBarName));

    // A closed window's record goes at once, and its bar with it.
    {
        // An extra reference keeps the window object alive through Close, so that its bars can
        // still be looked at; it ends with this block, well before Quit.
        const ComPtr<Inspector> closing(&firstWindow);
        ASSERT_TRUE(host_->App().AllInspectors().Close(firstWindow));
        EXPECT_FALSE(closing->Bars().Find(kBarName)) << "the closed window's bar is deleted";
    }
    EXPECT_TRUE(secondWindow.Bars().Find(kBarName)) << "the open one keeps its own";
    EXPECT_EQ(host_->session().Store().OutlookBar().back().name, kBarName) << "added after the user's groups";

    // These are the test's own references; left in place they would make the live-object count
    // fail.
    for (ComPtr<IDispatch>* held : {&first, &second, &received})
        held->Reset();
    QuitAndCheckUnloaded();
    EXPECT_FALSE(OutlookBarGroup()) << "shut-down removes the group";
}

TEST_F(Loaded, Version12ShowsTheRibbonInMailWindowsAndKeepsTheExplorerBar)
{
    StartClient(12);
    ComPtr<IDispatch> window = NewMailWindow("Lease");
    EXPECT_FALSE(Window().Bars().Find(kBarName)) << "the ribbon serves mail windows";
    // Looks up what this add-in supplied for the mail compose window; null would mean that no
    // ribbon is shown there.
    const CustomUI* ui = host_->Addins().ribbon().Shown(kProgId, kMailComposeRibbon);
    ASSERT_TRUE(ui);
    const RibbonControl* send = ui->Find("pcmSend");
    const RibbonControl* sync = ui->Find("pcmSyncTasks");
    ASSERT_TRUE(send && sync);
    EXPECT_EQ(send->label, "Quillbrook-It");
    EXPECT_EQ(send->onAction, "pcmSendClicked");
    EXPECT_EQ(sync->onAction, "pcmSyncClicked");
    EXPECT_EQ(send->getImage, "GetCustomImage");
    ASSERT_TRUE(ui->Find("pcmSendGroup"));
    EXPECT_EQ(ui->Find("pcmSendGroup")->label, "Parchmentia");
    EXPECT_TRUE(ExplorerBar()) << "versions below 13 keep the explorer bar";

    // Every callback by its name: the image, and both commands, which find the client offline.
    ButtonFace face;
    // The ribbon is asked by control id and finds the callback through the getImage name checked
    // above; the mail window goes along as the context.
    ASSERT_EQ(host_->Addins().ribbon().Image("pcmSend", window.Get(), face), S_OK);
    EXPECT_EQ(face.width, 32);
    EXPECT_EQ(face.height, 32);
    // Set before the clicks so that both commands end in a notice and go no further.
    host_->session().Options().offline = true;
    std::vector<std::string> notices;
    // Stands in for the user: it notes each dialog's caption and presses OK. It must be in place
    // before the first click.
    const DialogHook answer([&](const DialogInfo& info) {
        notices.push_back(info.caption);
        EXPECT_TRUE(Click(info.window, IDOK).ok);
    });
    // Being offline is told to the user and is no failure of the callback, so both clicks still
    // return S_OK.
    EXPECT_EQ(host_->Addins().ribbon().Click("pcmSend", window.Get()), S_OK);
    EXPECT_EQ(host_->Addins().ribbon().Click("pcmSyncTasks", window.Get()), S_OK);
    EXPECT_EQ(notices.size(), 2u) << "each command told the user it is offline";
    EXPECT_TRUE(host_->Addins().Reports().empty());
    window.Reset();
    QuitAndCheckUnloaded();
}

TEST_F(Loaded, Version14HasNoExplorerBarAndItsRibbonShowsInTheMainWindow)
{
    StartClient(14);
    EXPECT_FALSE(ExplorerBar());
    // Here the ribbon is looked up for the main window, where the sync command takes the place of
    // the explorer bar's button.
    const CustomUI* ui = host_->Addins().ribbon().Shown(kProgId, kExplorerRibbon);
    ASSERT_TRUE(ui);
    EXPECT_TRUE(ui->Find("pcmSyncTasks"));
    QuitAndCheckUnloaded();
}

// The add-in's image callback answers a 32-by-32 bitmap picture that keeps the image's alpha.
TEST_F(Loaded, TheButtonImageIsA32By32PictureWithItsAlpha)
{
    StartClient(12);
    ComPtr<IDispatch> addin;
    // A second object of the add-in's class, apart from the one the client connected; the test
    // calls its image method directly.
    ASSERT_EQ(CoCreateInstance(kAddinClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, addin.PutVoid()), S_OK);
    Variant picture;
    ComPtr<IDispatch> window = NewMailWindow("Lease");
    ASSERT_EQ(Invoke(addin.Get(), "GetCustomImage", hosttest::kMethod, {Variant::Dispatch(window.Get())}, &picture),
              S_OK);
    ASSERT_EQ(picture.Type(), VT_DISPATCH);
    ComPtr<IPicture> image;
    ASSERT_EQ(picture.Get().pdispVal->QueryInterface(IID_IPicture, image.PutVoid()), S_OK);
    OLE_HANDLE handle = 0;
    // The bitmap still belongs to the picture, so it is read while image is held and is not
    // deleted here.
    ASSERT_EQ(image->get_Handle(&handle), S_OK);
    BITMAPINFO info{};
    // The negative height asks for rows from the top down, so pixels[0] is the top left corner; 32
    // bits a pixel leave the alpha in the highest byte.
    info.bmiHeader = {static_cast<DWORD>(sizeof(BITMAPINFOHEADER)), 32, -32, 1, 32};
    std::vector<std::uint32_t> pixels(32 * 32);
    const HDC dc = CreateCompatibleDC(HDC{});
    // The result is the number of rows copied, so 32 means the whole image.
    EXPECT_EQ(GetDIBits(dc, HBITMAP{handle}, 0, 32, pixels.data(), &info, DIB_RGB_COLORS), 32);
    DeleteDC(dc);
    EXPECT_EQ(pixels[0] >> 24, 0u) << "a corner is transparent";
    // Index 16 * 32 + 4 = 516 is row 16, column 4: halfway down, near the left edge.
    EXPECT_EQ(pixels[16 * 32 + 4] >> 24, 255u) << "the middle is opaque";
    image.Reset();
    picture.Reset();
    addin.Reset();
    window.Reset();
    QuitAndCheckUnloaded();
}

TEST_F(Loaded, AnOutlookBarGroupThatIsThereIsLeftAndOnlyAMissingShortcutAdded)
{
    // The user's own group, made before the add-in is registered.
    StartHost();
    // Walks from the explorer through its panes to the Outlook bar's groups; the objects in
    // between are temporaries, released when the statement ends.
    ComPtr<IDispatch> groups = Object(
        Object(Object(Object(Object(App(), "ActiveExplorer").Get(), "Panes").Get(), "Item", {Str("OutlookBar")}).Get(),
               "Contents")
            .Get(),
        "Groups");
    ComPtr<IDispatch> group = Object(groups.Get(), "Add", {Str(kBarName), I4(1)});
    ComPtr<IDispatch> shortcuts = Object(group.Get(), "Shortcuts");
    // Has the name of one of the add-in's shortcuts but another target. That it is not added again
    // below shows that the name decides.
    ASSERT_EQ(Invoke(shortcuts.Get(), "Add", hosttest::kMethod, {Str("file:/elsewhere"), Str("Sent Items"), I4(1)}),
              S_OK);
    ASSERT_EQ(Invoke(shortcuts.Get(), "Add", hosttest::kMethod, {Str("Mine"), Str("Mine"), I4(2)}), S_OK);
    shortcuts.Reset();
    group.Reset();
    groups.Reset();
    // Ends the first client; the group stays in the profile, where the client started next finds
    // it.
    host_->Quit();

    StartClient(11);
    EXPECT_EQ(Shortcuts(), (std::vector<std::string>{"Receipts", "Sent Items", "Mine"}))
        << "only the missing shortcut, at position 1";
    EXPECT_EQ(host_->session().Store().OutlookBar().size(), 2u) << "the examples' group and the user's: no other";
    QuitAndCheckUnloaded();
}

TEST_F(Loaded, TheWordProcessorsEnvelopeShowsAndHidesTheBar)
{
    StartClient(12);
    WordApplication& word = host_->Word();
    // The test makes this bar under the add-in's name, since what is checked is how the add-in
    // shows and hides an existing one.
    ComPtr<CommandBar> bar = word.Bars().AddBar(kBarName, false);
    ComPtr<WordDocument> document = word.OpenDocument("Letter", true);

    ComPtr<qbhost::IDTExtensibility2> addin;
    // An add-in object of the test's own, taken by hand through the calls the word processor would
    // make; the mail client keeps its separate one.
    ASSERT_EQ(CoCreateInstance(kAddinClsid, nullptr, CLSCTX_INPROC_SERVER, qbhost::IID_IDTExtensibility2,
                               addin.PutVoid()),
              S_OK);
    SAFEARRAY* custom = nullptr;
    // The application passed here tells the add-in which program it is in; connection comes first,
    // then the end of start-up.
    ASSERT_EQ(addin->OnConnection(&word, ext_cm_Startup, nullptr, &custom), S_OK);
    ASSERT_EQ(addin->OnStartupComplete(&custom), S_OK);
    EXPECT_EQ(word.SinkCount(IID_WordApplicationEvents2), 1u) << "only the word processor's events are followed";

    word.Activate(*document);
    EXPECT_TRUE(bar->Visible());
    EXPECT_TRUE(bar->Enabled());
    // The document begins with its envelope showing, so the first toggle hides the bar and the
    // second brings it back.
    word.ToggleEnvelope(*document);
    EXPECT_FALSE(bar->Visible());
    EXPECT_FALSE(bar->Enabled());
    word.ToggleEnvelope(*document);
    EXPECT_TRUE(bar->Visible());

    // Shut-down twice, then the user's disconnection: all quiet, everything let go.
    EXPECT_EQ(addin->OnBeginShutdown(&custom), S_OK);
    EXPECT_EQ(addin->OnBeginShutdown(&custom), S_OK);
    // Checked before OnDisconnection, so it is the shut-down call that must let go of the events.
    EXPECT_EQ(word.SinkCount(IID_WordApplicationEvents2), 0u);
    EXPECT_EQ(addin->OnDisconnection(ext_dm_UserClosed, &custom), S_OK);
    addin.Reset();
    bar.Reset();
    document.Reset();
    QuitAndCheckUnloaded();
}

}  // namespace
}  // namespace e2etest
