// Command bars on the client's windows: a bar found or added by name, buttons with their
// caption, style, tag and face, a shared control adopted by the next window's button, a
// click that runs the command on the current item, and a saved bar position.
#include <memory>

#include "CmdBar.h"
#include "Resource.h"
#include "host/core/events.h"
#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/outlook/inspectors.h"
#include "qbwin/gdi.h"
#include "settings/CmdBarState.h"
#include "support/host/host_fixture.h"
#include "test_button.h"

namespace hosttest {
namespace {

using namespace qbwin;
using namespace qbhost;
using addintest::TestButton;

constexpr COLORREF kSilver = RGB(192, 192, 192);

class CmdBars : public HostTest {
protected:
    void SetUp() override
    {
        InstallExamples(profile_.dir());
        StartHost();
        mail_ = Object(App(), "CreateItem", {I4(0)});
        ASSERT_EQ(Put(mail_.Get(), "Subject", Str("Lease")), S_OK);
        ASSERT_EQ(Put(mail_.Get(), "To", Str("Bob Marsh")), S_OK);
        ASSERT_EQ(Invoke(mail_.Get(), "Display", kMethod), S_OK);
        inspector_ = Object(App(), "ActiveInspector");
    }
    void TearDown() override
    {
        bar_.reset();
        inspector_.Reset();
        mail_.Reset();
        HostTest::TearDown();
    }

    CommandBars& InspectorBars() const { return host_->App().AllInspectors().Active()->Bars(); }
    CommandBar* HostBar() const { return InspectorBars().Find("Quillbrook"); }

    // The inspector's bar with one button of the tag, in inspector mode.
    TestButton& AddSendButton(const std::string& tag)
    {
        if (!bar_) {
            bar_ = std::make_unique<CCmdBar>();
            EXPECT_EQ(bar_->Create("Quillbrook", inspector_.Get()), S_OK);
        }
        auto button = std::make_unique<TestButton>();
        button->SetTag(tag);
        button->SetApplication(App());
        EXPECT_EQ(button->Create(bar_.get(), 1), S_OK);
        return *button.release();  // the bar's now
    }

    ComPtr<IDispatch> mail_, inspector_;
    std::unique_ptr<CCmdBar> bar_;
};

TEST_F(CmdBars, ABarIsFoundByNameOrAddedAndGoesWithItsObject)
{
    auto first = std::make_unique<CCmdBar>();
    ASSERT_EQ(first->Create("Quillbrook", inspector_.Get()), S_OK);
    ASSERT_TRUE(HostBar());
    EXPECT_EQ(Text(Get(first->Bar(), "Temporary")), "True");
    EXPECT_EQ(HostBar()->Position(), 1) << "at the top";
    CCmdBar second;
    ASSERT_EQ(second.Create("Quillbrook", inspector_.Get()), S_OK);
    EXPECT_EQ(second.Bar(), first->Bar()) << "the bar the window has is taken as it is";
    EXPECT_EQ(Number(Get(Object(inspector_.Get(), "CommandBars").Get(), "Count")), 1);

    EXPECT_EQ(first->SetVisible(true), S_OK);
    EXPECT_TRUE(HostBar()->Visible());
    EXPECT_EQ(first->SetVisible(false), S_OK);
    EXPECT_FALSE(HostBar()->Visible());
    first.reset();
    EXPECT_EQ(HostBar(), nullptr) << "deleted with the object";
}

TEST_F(CmdBars, CreateAndItsNeighboursSayWhyTheyFailed)
{
    const HRESULT refused = static_cast<HRESULT>(0x80040119u);
    CCmdBar bar;
    EXPECT_EQ(bar.Create("Quillbrook", nullptr), E_INVALIDARG);
    EXPECT_EQ(bar.Create("", inspector_.Get()), E_INVALIDARG);
    EXPECT_EQ(bar.SetVisible(true), E_POINTER) << "no bar held";
    EXPECT_EQ(bar.AddButton(nullptr), E_INVALIDARG);
    for (const auto& [kind, member] : {std::pair{"Inspector", "CommandBars"}, std::pair{"CommandBars", "Add"}}) {
        host_->session().FailMember(kind, member, refused);
        EXPECT_EQ(bar.Create("Quillbrook", inspector_.Get()), refused) << member;
        host_->session().FailMember(kind, member, S_OK);
        EXPECT_EQ(bar.Bar(), nullptr);
    }
    EXPECT_EQ(HostBar(), nullptr);
}

TEST_F(CmdBars, AButtonGetsItsCaptionStyleTagAndPictureFace)
{
    const std::size_t gdiBefore = GdiObjectCount();
    AddSendButton("qb0l;");
    const CommandBarButton& control = *HostBar()->Button("Quillbrook-It");
    EXPECT_EQ(control.Style(), 3);
    EXPECT_EQ(control.Tag(), "qb0l;");
    EXPECT_TRUE(control.Visible());
    EXPECT_EQ(control.SinkCount(IID_CommandBarButtonEvents), 1u);

    const std::optional<ButtonFace> face = control.Face();
    ASSERT_TRUE(face) << "Outlook 12 takes picture objects";
    EXPECT_EQ(face->width, 32);
    EXPECT_EQ(face->height, 32);
    EXPECT_EQ(face->Pixel(0, 0), kSilver) << "the picture's bitmap is loaded as stored";
    EXPECT_EQ(face->Pixel(6, 4), RGB(255, 255, 255)) << "the page";
    EXPECT_TRUE(face->Transparent(0, 0));
    EXPECT_FALSE(face->Transparent(6, 4));
    EXPECT_TRUE(face->Transparent(8, 21)) << "the mask resource clears the seal inside the page too";

    bar_.reset();
    EXPECT_EQ(GdiObjectCount(), gdiBefore) << "the pictures' bitmaps go with the button and its control";
}

TEST_F(CmdBars, TheNextWindowsButtonAdoptsTheControlOfItsCaption)
{
    AddSendButton("qb0l;");
    const std::optional<ButtonFace> face = HostBar()->Buttons()[0]->Face();
    TestButton& second = AddSendButton("qb1l;");
    ASSERT_EQ(HostBar()->Buttons().size(), 1u) << "no second control";
    const CommandBarButton& control = *HostBar()->Buttons()[0];
    EXPECT_EQ(control.Tag(), "qb1l;qb0l;") << "the newest button's tag first";
    EXPECT_EQ(second.Tag(), "qb1l;qb0l;");
    EXPECT_EQ(control.Caption(), "Quillbrook-It");
    EXPECT_EQ(control.Face()->pixels, face->pixels) << "its face is left as it was";
    EXPECT_EQ(control.SinkCount(IID_CommandBarButtonEvents), 2u);
    EXPECT_EQ(bar_->Buttons().size(), 2u);
}

TEST_F(CmdBars, AButtonThatCannotBeCreatedGoesBackToItsCreator)
{
    const HRESULT refused = static_cast<HRESULT>(0x80040119u);
    bar_ = std::make_unique<CCmdBar>();
    ASSERT_EQ(bar_->Create("Quillbrook", inspector_.Get()), S_OK);
    struct Case {
        const char* what;
        unsigned caption;
        const char* kind;
        const char* member;
        HRESULT result;
    };
    const Case cases[] = {
        {"no caption", 1, nullptr, nullptr, E_INVALIDARG},
        {"no controls", IDS_SENDBTN_CAPTION, "CommandBar", "Controls", refused},
        {"no new control", IDS_SENDBTN_CAPTION, "CommandBarControls", "Add", refused},
        {"a refused caption", IDS_SENDBTN_CAPTION, "CommandBarButton", "Caption", refused},
        {"a refused picture", IDS_SENDBTN_CAPTION, "CommandBarButton", "Picture", refused},
    };
    for (const Case& c : cases) {
        if (c.kind)
            host_->session().FailMember(c.kind, c.member, refused);
        TestButton button(IDB_SENDFACE, IDB_SENDMASK, c.caption);
        EXPECT_EQ(button.Create(bar_.get(), 1), c.result) << c.what;
        EXPECT_TRUE(bar_->Buttons().empty()) << c.what;
        if (c.kind)
            host_->session().FailMember(c.kind, c.member, S_OK);
    }
    CCmdBar empty;
    TestButton button;
    EXPECT_EQ(button.Create(&empty, 1), E_INVALIDARG) << "a bar without its command bar";
    EXPECT_EQ(button.Create(nullptr, 1), E_INVALIDARG);
}

TEST_F(CmdBars, AClickRunsTheCommandOnTheCurrentItemOfItsWindow)
{
    TestButton& button = AddSendButton("qb0l;");
    CommandBarButton& control = *HostBar()->Buttons()[0];
    control.Click();
    ASSERT_EQ(button.runs.size(), 1u);
    EXPECT_EQ(button.runs[0].subject, "Lease");
    EXPECT_TRUE(button.runs[0].heldRecipients);
    EXPECT_FALSE(Text(Get(mail_.Get(), "EntryID")).empty()) << "saved before the command ran";
    const ComPtr<IDispatch> recipient = Object(Object(mail_.Get(), "Recipients").Get(), "Item", {I4(1)});
    EXPECT_EQ(Text(Get(recipient.Get(), "Resolved")), "True");
    EXPECT_EQ(button.Item().Type(), VT_EMPTY) << "let go after the run";
    EXPECT_EQ(button.Recipients().Type(), VT_EMPTY);
}

TEST_F(CmdBars, AClickRunsNothingWhenTheCommandOrItsItemIsNotThere)
{
    const HRESULT refused = static_cast<HRESULT>(0x80040119u);
    TestButton& button = AddSendButton("qb0l;");
    CommandBarButton& control = *HostBar()->Buttons()[0];
    struct Case {
        const char* what;
        bool allowed;
        const char* tag;  // the control's, when changed
        const char* kind;
        const char* member;
        int saveItem, resolveRecipients;
        bool runs;
    };
    const Case cases[] = {
        {"the command refuses", false, nullptr, nullptr, nullptr, 1, 1, false},
        {"another window's button", true, "qb1l;", nullptr, nullptr, 1, 1, false},
        {"a tag that cannot be read", true, nullptr, "CommandBarButton", "Tag", 1, 1, false},
        {"no active inspector", true, nullptr, "Application", "ActiveInspector", 1, 1, false},
        {"no current item", true, nullptr, "Inspector", "CurrentItem", 1, 1, false},
        {"recipients that cannot be resolved", true, nullptr, "Recipients", "ResolveAll", 1, 1, false},
        {"no recipients", true, nullptr, "MailItem", "Recipients", 1, 1, false},
        {"a failed save of a command that does not resolve", true, nullptr, "MailItem", "Save", 1, 0, false},
        {"a failed save before resolving", true, nullptr, "MailItem", "Save", 1, 1, true},
        {"a command that neither saves nor resolves", true, nullptr, "MailItem", "Save", 0, 0, true},
    };
    for (const Case& c : cases) {
        button.runs.clear();
        button.asked = 0;
        button.allowed = c.allowed;
        button.SetFlags(c.saveItem, c.resolveRecipients);
        ASSERT_EQ(Put(&control, "Tag", Str(c.tag ? c.tag : "qb0l;")), S_OK);
        if (c.kind)
            host_->session().FailMember(c.kind, c.member, refused);
        control.Click();
        if (c.kind)
            host_->session().FailMember(c.kind, c.member, S_OK);
        // Only the button whose tag the control names, clicked in its own window (the one in
        // front), asks its command.
        const bool named =
            !c.tag && !(c.member && (std::string_view(c.member) == "Tag" || std::string_view(c.member) == "ActiveInspector"));
        EXPECT_EQ(button.asked, named ? 1 : 0) << c.what;
        EXPECT_EQ(button.runs.size(), c.runs ? 1u : 0u) << c.what;
        EXPECT_EQ(button.Item().Type(), VT_EMPTY) << c.what << ": nothing is held afterwards";
        EXPECT_EQ(button.Recipients().Type(), VT_EMPTY) << c.what;
    }
}

TEST_F(CmdBars, PrepareItemHoldsNothingUnlessTheCommandIsToRun)
{
    const HRESULT refused = static_cast<HRESULT>(0x80040119u);
    TestButton& button = AddSendButton("qb0l;");
    IDispatch* control = HostBar()->Buttons()[0].Get();
    EXPECT_EQ(button.PrepareItem(control, true), S_OK);
    EXPECT_EQ(button.Item().Type(), VT_DISPATCH);
    button.ClearItem();
    EXPECT_EQ(button.Item().Type(), VT_EMPTY);

    button.SetTag("qb7l;");
    EXPECT_EQ(button.PrepareItem(control, true), S_FALSE);
    EXPECT_EQ(button.Item().Type(), VT_EMPTY);
    EXPECT_EQ(button.PrepareItem(nullptr, false), S_OK) << "the ribbon's way: no control, no tag test";
    button.ClearItem();

    host_->session().FailMember("Recipients", "ResolveAll", refused);
    EXPECT_EQ(button.PrepareItem(nullptr, false), refused);
    EXPECT_EQ(button.Item().Type(), VT_EMPTY);
    EXPECT_EQ(button.Recipients().Type(), VT_EMPTY);
    host_->session().FailMember("Recipients", "ResolveAll", S_OK);

    TestButton explorerButton(IDB_SYNCFACE, IDB_SYNCMASK, IDS_SYNCBTN_CAPTION);
    EXPECT_EQ(explorerButton.PrepareItem(nullptr, false), S_OK) << "no current item needed";
    EXPECT_EQ(explorerButton.Item().Type(), VT_EMPTY);
}

TEST_F(CmdBars, AnExplorerButtonRunsWithoutAnItem)
{
    CCmdBar bar;
    ASSERT_EQ(bar.Create("Quillbrook", host_->App().ActiveExplorer()), S_OK);
    auto made = std::make_unique<TestButton>(IDB_SYNCFACE, IDB_SYNCMASK, IDS_SYNCBTN_CAPTION);
    made->SetFlags(0, 0);
    made->SetApplication(App());
    ASSERT_EQ(made->Create(&bar, 0), S_OK);
    TestButton& button = *made.release();
    CommandBarButton& control = *host_->App().ActiveExplorer()->Bars().Find("Quillbrook")->Buttons()[0];
    EXPECT_EQ(control.Caption(), "Quilltally-It");
    EXPECT_EQ(control.Face()->width, 31);
    control.Click();
    ASSERT_EQ(button.runs.size(), 1u);
    EXPECT_EQ(button.runs[0].subject, "");
}

TEST_F(CmdBars, ADetachedButtonHearsNoMoreClicks)
{
    TestButton& button = AddSendButton("qb0l;");
    CommandBarButton& control = *HostBar()->Buttons()[0];
    button.Detach();
    control.Click();
    EXPECT_EQ(button.asked, 0);
    EXPECT_EQ(control.SinkCount(IID_CommandBarButtonEvents), 0u);
}

TEST_F(CmdBars, ASavedPositionIsAppliedAndTheBarHidden)
{
    const HRESULT refused = static_cast<HRESULT>(0x80040119u);
    CCmdBar bar;
    ASSERT_EQ(bar.Create("Quillbrook", host_->App().ActiveExplorer()), S_OK);
    CommandBar& held = *host_->App().ActiveExplorer()->Bars().Find("Quillbrook");
    ASSERT_EQ(bar.SetVisible(true), S_OK);
    const CCmdBarState state{10, 20, 3, 2, 1};
    EXPECT_EQ(state.Apply(bar.Bar()), S_OK);
    EXPECT_EQ(held.Top(), 10);
    EXPECT_EQ(held.Left(), 20);
    EXPECT_EQ(held.Position(), 3);
    EXPECT_EQ(held.RowIndex(), 2);
    EXPECT_FALSE(held.Visible()) << "the saved Visible is the explorer sink's to apply";

    EXPECT_EQ(CCmdBarState{}.Apply(nullptr), E_POINTER);
    host_->session().FailMember("CommandBar", "Position", refused);
    EXPECT_EQ((CCmdBarState{1, 2, 9, 9, 0}.Apply(bar.Bar())), refused);
    EXPECT_EQ(held.Left(), 2) << "applied up to the failure";
    EXPECT_EQ(held.Position(), 3);
    host_->session().FailMember("CommandBar", "Position", S_OK);
}

TEST_F(CmdBars, EveryReferenceTheAddInTookGoesBackWithItsBar)
{
    AddSendButton("qb0l;");
    AddSendButton("qb1l;");
    HostBar()->Buttons()[0]->Click();
    inspector_.Reset();
    mail_.Reset();
    host_->Quit();
    EXPECT_GT(host_->LiveObjects(), 0) << "the bar and its buttons still hold the client's objects";
    bar_.reset();
    EXPECT_EQ(host_->LiveObjects(), 0);
}

}  // namespace
}  // namespace hosttest
