// The inspectors sink and its per-window records: which windows get a record and a send bar,
// the tags of their buttons, a record that goes when its window closes, mails edited in the
// word processor, whose windows share one bar, and a click there that runs only the button of
// the window it came from.
#include <memory>

#include "AddinState.h"
#include "CmdBar.h"
#include "CmdBtn.h"
#include "InspectorsEvents.h"
#include "ItemEvents.h"
#include "host/core/events.h"
#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/inspectors.h"
#include "host/outlook/item.h"
#include "support/host/host_fixture.h"
#include "test_button.h"

namespace hosttest {
namespace {

using namespace qbwin;
using namespace qbhost;
using addintest::TestButton;

class InspectorSinks : public HostTest {
protected:
    void SetUp() override
    {
        InstallExamples(profile_.dir());
        g_bRibbonInUse = 0;
    }
    void TearDown() override
    {
        Unhook();
        g_bRibbonInUse = 0;
        HostTest::TearDown();
    }

    void Hook(HostOptions options = {})
    {
        StartHost(options);
        sink_ = new CMyInspectorsEvents;
        sink_->SetApplication(App());
        sink_->AddRef();
        ASSERT_EQ(sink_->Attach(&host_->App().AllInspectors()), S_OK);
    }
    void Unhook()
    {
        if (!sink_)
            return;
        sink_->Detach();
        sink_->Release();
        sink_ = nullptr;
    }

    Inspector& OpenNewMail(const std::string& subject)
    {
        const ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
        EXPECT_EQ(Put(mail.Get(), "Subject", Str(subject)), S_OK);
        EXPECT_EQ(Put(mail.Get(), "To", Str("Bob Marsh")), S_OK);
        EXPECT_EQ(Invoke(mail.Get(), "Display", kMethod), S_OK);
        return *host_->App().AllInspectors().Active();
    }
    std::vector<std::string> Tags() const
    {
        std::vector<std::string> tags;
        for (const auto& context : sink_->Contexts())
            tags.push_back(context->Bar() ? context->Bar()->Buttons().at(0)->Tag() : "(no bar)");
        return tags;
    }

    CMyInspectorsEvents* sink_ = nullptr;
};

TEST_F(InspectorSinks, EveryNewUnsentMailWindowGetsARecordAndABarWithItsOwnTag)
{
    Hook();
    Inspector& first = OpenNewMail("One");
    OpenNewMail("Two");
    OpenNewMail("Three");
    EXPECT_EQ(Tags(), (std::vector<std::string>{"qb2l;", "qb1l;", "qb0l;"})) << "the newest first";
    CommandBar* bar = first.Bars().Find("Quillbrook");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->Visible());
    ASSERT_TRUE(bar->Button("Quillbrook-It"));
    EXPECT_EQ(bar->Button("Quillbrook-It")->Tag(), "qb0l;");

    // A received mail and a task get nothing.
    ASSERT_EQ(Invoke(ItemAt(6, 1).Get(), "Display", kMethod), S_OK);
    ASSERT_EQ(Invoke(ItemAt(13, 1).Get(), "Display", kMethod), S_OK);
    EXPECT_EQ(sink_->Contexts().size(), 3u);

    // With the ribbon in use a new window gets its record and close sink, but no bar.
    g_bRibbonInUse = 1;
    Inspector& ribbon = OpenNewMail("Four");
    EXPECT_EQ(Tags().front(), "(no bar)");
    EXPECT_FALSE(ribbon.Bars().Find("Quillbrook"));
    EXPECT_TRUE(sink_->Contexts().front()->ItemSink()->IsConnected());
}

TEST_F(InspectorSinks, AClosedWindowsRecordGoesWithItsBarAndItsReferences)
{
    Hook();
    const int before = host_->LiveObjects();
    {
        const ComPtr<Inspector> closing(&OpenNewMail("One"));
        OpenNewMail("Two");
        ASSERT_TRUE(host_->App().AllInspectors().Close(*closing));
        EXPECT_EQ(Tags(), std::vector<std::string>{"qb1l;"}) << "only the open window's record";
        EXPECT_FALSE(closing->Bars().Find("Quillbrook")) << "its bar deleted";
        EXPECT_EQ(closing->Item().SinkCount(IID_ItemEvents), 0u) << "its close sink disconnected";
    }
    ASSERT_TRUE(host_->App().AllInspectors().Close(*host_->App().AllInspectors().Active()));
    EXPECT_TRUE(sink_->Contexts().empty());
    EXPECT_EQ(host_->LiveObjects(), before) << "nothing of either window is held any more";
}

TEST_F(InspectorSinks, WordEditedMailsShareOneBarThatOutlivesAClosedWindow)
{
    HostOptions options;
    options.wordMail = true;
    Hook(options);
    Inspector& first = OpenNewMail("One");
    Inspector& second = OpenNewMail("Two");
    ASSERT_EQ(&first.Bars(), &second.Bars()) << "the word processor's bars";
    CommandBar* bar = first.Bars().Find("Quillbrook");
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->Buttons().size(), 1u) << "one control for both windows";
    EXPECT_EQ(bar->Buttons()[0]->Tag(), "qb1l;qb0l;");

    ASSERT_TRUE(host_->App().AllInspectors().Close(first));
    EXPECT_EQ(sink_->Contexts().size(), 1u);
    ASSERT_TRUE(second.Bars().Find("Quillbrook")) << "the open window's bar stays";
    EXPECT_EQ(second.Bars().Find("Quillbrook")->Buttons().size(), 1u);
    Unhook();
    EXPECT_FALSE(second.Bars().Find("Quillbrook")) << "and goes at shut-down";
}

// Two windows' buttons on the word processor's one bar both hear a click: only the button of
// the window in front runs, on its own mail, and asks its command once.
TEST_F(InspectorSinks, AClickOnASharedControlRunsOnlyTheButtonOfTheWindowInFront)
{
    HostOptions options;
    options.wordMail = true;
    StartHost(options);
    Inspector& first = OpenNewMail("One");
    Inspector& second = OpenNewMail("Two");
    std::vector<std::unique_ptr<CCmdBar>> bars;
    std::vector<TestButton*> buttons;
    for (auto [window, tag] : {std::pair{&first, "qb0l;"}, std::pair{&second, "qb1l;"}}) {
        bars.push_back(std::make_unique<CCmdBar>());
        ASSERT_EQ(bars.back()->Create("Quillbrook", window), S_OK);
        auto button = std::make_unique<TestButton>();
        button->SetTag(tag);
        button->SetApplication(App());
        ASSERT_EQ(button->Create(bars.back().get(), 1), S_OK);
        buttons.push_back(button.release());
    }
    CommandBarButton& control = *first.Bars().Find("Quillbrook")->Buttons().at(0);
    EXPECT_EQ(control.SinkCount(IID_CommandBarButtonEvents), 2u) << "both buttons hear the control";

    control.Click();  // the second window is in front
    EXPECT_EQ(buttons[0]->asked, 0);
    ASSERT_EQ(buttons[1]->runs.size(), 1u);
    EXPECT_EQ(buttons[1]->runs[0].subject, "Two");
    EXPECT_EQ(buttons[0]->runs.size(), 0u);

    host_->App().AllInspectors().Activate(first);
    control.Click();
    ASSERT_EQ(buttons[0]->runs.size(), 1u);
    EXPECT_EQ(buttons[0]->runs[0].subject, "One");
    EXPECT_EQ(buttons[1]->runs.size(), 1u) << "the other window's button ran nothing";
    bars.clear();
}

}  // namespace
}  // namespace hosttest
