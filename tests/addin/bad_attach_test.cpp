// The refused-attachments question: the names listed last first (an empty name an empty row,
// a trailing comma nothing), and the check box read whichever way the dialog closes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DlgBadAttach.h"
#include "qbwin/ui_automation.h"
#include "support/fresh_profile.h"
#include "support/ui_fixture.h"

namespace {

using namespace qbwin;

class BadAttach : public qbtest::VirtualTimeTest {
protected:
    qbtest::FreshProfile profile_;
};

TEST_F(BadAttach, ListsTheNamesAndReadsTheBoxOnEveryClose)
{
    const struct Case {
        const char* what;
        bool tick;
        std::function<StepResult(HWND)> close;
        INT_PTR result;
        int dontShowAgain;
    } cases[] = {
        {"Yes", false, [](HWND d) { return Click(d, IDOK); }, IDOK, 0},
        {"ticked, Yes", true, [](HWND d) { return Click(d, IDOK); }, IDOK, 1},
        {"ticked, No", true, [](HWND d) { return Click(d, IDCANCEL); }, IDCANCEL, 1},
        {"ticked, the close box", true, [](HWND d) { return CloseDialog(d); }, IDCANCEL, 1},
        {"the close box", false, [](HWND d) { return CloseDialog(d); }, IDCANCEL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows;
        std::string caption;
        const DialogHook hook([&](const DialogInfo& info) {
            caption = info.caption;
            ControlState list;
            EXPECT_TRUE(qbtest::Step(ReadControl(info.window, IDC_BAD_ATTACH_LIST, list)));
            rows = list.items;
            if (c.tick) {
                EXPECT_TRUE(qbtest::Step(Click(info.window, IDC_BAD_ATTACH_DONT_SHOW)));
            }
            EXPECT_TRUE(qbtest::Step(c.close(info.window)));
        });
        CDlgBadAttach dialog;
        dialog.m_strNames = "notes.txt,sheet.xls,,photo.png,";
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(caption, "Unsupported Attachment Types");
        EXPECT_EQ(rows, (std::vector<std::string>{"photo.png", "", "sheet.xls", "notes.txt"}));
        EXPECT_EQ(dialog.m_bDontShowAgain, c.dontShowAgain);
    }
}

}  // namespace
