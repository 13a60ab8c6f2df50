// Message boxes as dialogs: the automation interface sees them open and answers them through
// a person's clicks and keys, with no message-box hook at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qbwin/msgbox.h"
#include "qbwin/ui_automation.h"
#include "support/ui_fixture.h"

using namespace qbwin;
using qbtest::Step;

namespace {

using MessageBoxDialogTest = qbtest::VirtualTimeTest;

TEST_F(MessageBoxDialogTest, AutomationSeesTheBoxAndAnswersIt)
{
    struct Case {
        const char* name;
        UINT type;
        std::function<StepResult(HWND)> answer;
        int expected;
    } cases[] = {
        {"a click on a button", MB_YESNOCANCEL | MB_ICONQUESTION, [](HWND box) { return Click(box, IDNO); }, IDNO},
        {"Return on the default button", MB_YESNO | MB_DEFBUTTON2, [](HWND box) { return PressKey(box, VK_RETURN); },
         IDNO},
        {"Escape with Cancel", MB_RETRYCANCEL, [](HWND box) { return PressKey(box, VK_ESCAPE); }, IDCANCEL},
        {"the close box of an OK box", MB_OK, [](HWND box) { return CloseDialog(box); }, IDOK},
    };
    for (const Case& c : cases) {
        qbtest::ScopedWindow owner;
        std::string screen;
        ControlState text;
        bool ownerEnabled = true;
        DialogHook hook([&](const DialogInfo& info) {
            EXPECT_EQ("Send it?", info.caption) << c.name;
            EXPECT_EQ(owner.hwnd(), info.owner) << c.name;
            EXPECT_EQ(1u, OpenDialogs().size()) << c.name;
            screen = DescribeScreen();
            EXPECT_TRUE(Step(ReadControl(info.window, kMessageBoxTextId, text))) << c.name;
            ownerEnabled = IsWindowEnabled(owner.hwnd());
            EXPECT_TRUE(Step(c.answer(info.window))) << c.name;
        });
        EXPECT_EQ(c.expected, MessageBox(owner.hwnd(), "The mail goes out now.", "Send it?", c.type)) << c.name;
        EXPECT_EQ("The mail goes out now.", text.text) << c.name;
        EXPECT_NE(std::string::npos, screen.find("dialog 0 \"Send it?\"")) << screen;
        EXPECT_FALSE(ownerEnabled) << c.name << ": the box is modal to its owner";
        EXPECT_TRUE(IsWindowEnabled(owner.hwnd())) << c.name;
        EXPECT_TRUE(OpenDialogs().empty()) << c.name;
        EXPECT_TRUE(OpenMessageBoxes().empty()) << c.name;
    }
}

TEST_F(MessageBoxDialogTest, TheScreenShowsTheTextAndTheButtonsInOrder)
{
    std::string screen;
    DialogHook hook([&](const DialogInfo& info) {
        screen = DescribeScreen();
        PressMessageBoxButton(info.window, IDIGNORE);
    });
    EXPECT_EQ(IDIGNORE, MessageBox(HWND{}, "Disk full", nullptr, MB_ABORTRETRYIGNORE | MB_DEFBUTTON3));
    const auto text = screen.find("Static 65535 \"Disk full\"");
    const auto abort = screen.find("Button 3 \"&Abort\"");
    const auto retry = screen.find("Button 4 \"&Retry\"");
    const auto ignore = screen.find("Button 5 \"&Ignore\" focused");
    EXPECT_NE(std::string::npos, screen.find("\"Error\"")) << screen;
    ASSERT_NE(std::string::npos, ignore) << screen;
    EXPECT_LT(text, abort);
    EXPECT_LT(abort, retry);
    EXPECT_LT(retry, ignore);
}

}  // namespace
