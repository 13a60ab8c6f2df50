#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qbwin/clock.h"
#include "qbwin/msgbox.h"
#include "qbwin/window.h"
#include "support/ui_fixture.h"

using namespace qbwin;

namespace {

using Owner = qbtest::ScopedWindow;

class MessageBoxTest : public qbtest::VirtualTimeTest {};

TEST_F(MessageBoxTest, HookSeesTheBoxAndAnswersIt)
{
    struct Case {
        UINT type;
        const char* caption;
        std::vector<int> buttons;
        int defaultButton;
    } cases[] = {
        {MB_OK | MB_ICONERROR, "Failed", {IDOK}, IDOK},
        {MB_OKCANCEL, nullptr, {IDOK, IDCANCEL}, IDOK},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, "Ask", {IDYES, IDNO, IDCANCEL}, IDNO},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, "Disk", {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
        {MB_YESNO | MB_DEFBUTTON3, "Past the last", {IDYES, IDNO}, IDYES},
        {MB_RETRYCANCEL | MB_ICONQUESTION, "Retry", {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, "Try", {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDTRYAGAIN},
    };
    Owner owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::optional<MessageBoxInfo> seen;
        MessageBoxHook hook([&](const MessageBoxInfo& box) {
            seen = box;
            EXPECT_EQ(GetOwner(box.window), owner.hwnd());
            EXPECT_EQ(GetWindowText(box.window), box.caption);
            EXPECT_TRUE(PressMessageBoxButton(box.window, box.buttons.back()));
        });
        EXPECT_EQ(MessageBox(owner.hwnd(), "Some text", c.caption, c.type), c.buttons.back());
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->text, "Some text");
        EXPECT_EQ(seen->caption, c.caption ? c.caption : "Error");
        EXPECT_EQ(seen->type, c.type);
        EXPECT_EQ(seen->buttons, c.buttons);
        EXPECT_EQ(seen->defaultButton, c.defaultButton);
        EXPECT_FALSE(IsWindow(seen->window));
        EXPECT_TRUE(OpenMessageBoxes().empty());
    }
}

TEST_F(MessageBoxTest, KeysAndCloseTakeThePlatformsButtons)
{
    struct Case {
        const char* name;
        UINT type;
        std::vector<std::pair<UINT, WPARAM>> input;
        int expected;
    } cases[] = {
        {"enter on default", MB_YESNO | MB_DEFBUTTON2, {{WM_KEYDOWN, VK_RETURN}}, IDNO},
        {"escape with cancel", MB_YESNOCANCEL, {{WM_KEYDOWN, VK_ESCAPE}}, IDCANCEL},
        {"close with cancel", MB_RETRYCANCEL, {{WM_CLOSE, 0}}, IDCANCEL},
        {"close on ok only", MB_OK, {{WM_CLOSE, 0}}, IDOK},
        // Neither dismisses a yes/no box; the click that follows does.
        {"yes/no cannot be dismissed", MB_YESNO, {{WM_KEYDOWN, VK_ESCAPE}, {WM_CLOSE, 0}, {WM_COMMAND, IDYES}}, IDYES},
        {"a button not on the box is ignored", MB_OKCANCEL, {{WM_COMMAND, IDYES}, {WM_COMMAND, IDCANCEL}}, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxHook hook([&](const MessageBoxInfo& box) {
            for (auto [message, wParam] : c.input)
                PostInputMessage(box.window, message, wParam, 0);
        });
        EXPECT_EQ(MessageBox(HWND{}, "Text", "Caption", c.type), c.expected);
    }
}

// The step pattern the box must not block: a one-shot timer runs a step, the step posts
// the next; the box is answered by the third step.
TEST_F(MessageBoxTest, StepsOfTheOwnerKeepRunningWhileTheBoxIsOpen)
{
    std::vector<long> steps;
    Owner owner([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER + 100) {
            SetTimerOnce(hwnd, 1, 25);
            return 0;
        }
        if (message == WM_TIMER) {
            steps.push_back(static_cast<long>(clock_.Now().count()));
            if (steps.size() == 3)
                PressMessageBoxButton(OpenMessageBoxes().back().window, IDRETRY);
            else
                PostMessage(hwnd, WM_USER + 100, 0, 0);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    });
    MessageBoxHook hook([](const MessageBoxInfo&) {});  // answered later, by the steps
    PostMessage(owner.hwnd(), WM_USER + 100, 0, 0);
    EXPECT_EQ(MessageBox(owner.hwnd(), "Connection failed", "Quillbrook", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(steps, (std::vector<long>{25, 50, 75}));
}

TEST_F(MessageBoxTest, BoxesNestAndTheInnerAnswerLeavesTheOuterOpen)
{
    Owner owner;
    std::vector<std::string> seen;
    int innerAnswer = 0;
    MessageBoxHook hook([&](const MessageBoxInfo& box) {
        seen.push_back(box.caption + " " + std::to_string(OpenMessageBoxes().size()));
        if (box.caption == "outer") {
            PostMessage(owner.hwnd(), WM_NULL, 0, 0);  // something to run under the outer box
            SetTimerOnce(box.window, 9, 10);
        } else {
            PressMessageBoxButton(box.window, IDNO);
        }
    });
    Owner opener([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_TIMER) {
            KillTimer(hwnd, 1);
            innerAnswer = MessageBox(hwnd, "Inner?", "inner", MB_YESNO);
            const auto open = OpenMessageBoxes();
            EXPECT_EQ(open.size(), 1u);
            if (!open.empty())
                PressMessageBoxButton(open.back().window, IDCANCEL);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    });
    SetTimerOnce(opener.hwnd(), 1, 10);
    EXPECT_EQ(MessageBox(owner.hwnd(), "Outer?", "outer", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(innerAnswer, IDNO);
    EXPECT_EQ(seen, (std::vector<std::string>{"outer 1", "inner 2"}));
}

TEST_F(MessageBoxTest, UnanswerableBoxFailsLoudlyInsteadOfHanging)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(HWND{}, "Nobody listens", "No hook", MB_OK), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    {
        MessageBoxHook silent([](const MessageBoxInfo&) {});
        EXPECT_EQ(MessageBox(HWND{}, "Nobody answers", "Silent hook", MB_YESNO), 0);
        EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    }
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("\"No hook\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("\"Silent hook\""), std::string::npos) << errors;
    EXPECT_TRUE(OpenMessageBoxes().empty());
}

TEST_F(MessageBoxTest, BoxGoesWithItsOwner)
{
    auto owner = std::make_unique<Owner>();
    MessageBoxHook hook([&](const MessageBoxInfo& box) {
        PostMessage(box.owner, WM_CLOSE, 0, 0);  // DefWindowProc destroys the owner
    });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(owner->hwnd(), "Text", "Orphan", MB_OK), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(IsWindow(owner->hwnd()));
}

TEST_F(MessageBoxTest, BadArgumentsFailWithThePlatformsErrors)
{
    int opened = 0;
    MessageBoxHook hook([&](const MessageBoxInfo& box) {
        ++opened;
        EXPECT_FALSE(PressMessageBoxButton(box.window, IDYES));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        PressMessageBoxButton(box.window, IDOK);
    });
    HWND stale;
    {
        Owner gone;
        stale = gone.hwnd();
    }
    EXPECT_EQ(MessageBox(stale, "Text", "Caption", MB_OK), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(MessageBox(HWND{}, "Text", "Caption", 7), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MSGBOX_STYLE);
    EXPECT_EQ(opened, 0);

    Owner notABox;
    EXPECT_FALSE(PressMessageBoxButton(notABox.hwnd(), IDOK));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(MessageBox(HWND{}, nullptr, "Caption", MB_OK), IDOK);
    EXPECT_EQ(opened, 1);
}

}  // namespace
