#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DlgError.h"
#include "qbwin/ui_automation.h"
#include "support/fresh_profile.h"
#include "support/ui_fixture.h"

using namespace qbwin;

namespace {

class Notice : public qbtest::VirtualTimeTest {
protected:
    qbtest::FreshProfile profile_;
};

struct Seen {
    DialogInfo info;
    std::string sentence, details;
};

// Reads the notice as a person sees it and answers it with `answer`.
DialogHook Answering(std::vector<Seen>& seen, std::function<StepResult(HWND)> answer)
{
    return DialogHook([&seen, answer](const DialogInfo& info) {
        Seen s{info, {}, {}};
        ControlState state;
        EXPECT_TRUE(qbtest::Step(ReadControl(info.window, IDC_ERROR_SENTENCE, state)));
        s.sentence = state.text;
        EXPECT_TRUE(qbtest::Step(ReadControl(info.window, IDC_ERROR_DETAILS, state)));
        s.details = state.text;
        seen.push_back(s);
        EXPECT_TRUE(qbtest::Step(answer(info.window)));
    });
}

}  // namespace

TEST_F(Notice, ShowErrorShowsTheTextOrTheUnknownFailure)
{
    const struct Case {
        const char* label;
        const char* text;
        const char* details;
    } cases[] = {
        {"a text", "The service said no.\r\nTry later.", "The service said no.\r\nTry later."},
        {"an empty text", "", "The operation failed for unknown reasons"},
        {"no text", nullptr, "The operation failed for unknown reasons"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Seen> seen;
        const DialogHook hook = Answering(seen, [](HWND dialog) { return Click(dialog, IDOK); });
        EXPECT_EQ(ShowError(c.text), IDOK);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].info.templateId, static_cast<int>(IDD_ERROR));
        EXPECT_EQ(seen[0].info.caption, "Quillbrook Error");
        EXPECT_EQ(seen[0].info.owner, HWND{});
        EXPECT_EQ(seen[0].sentence, "The current Quillbrook operation could not be performed successfully.");
        EXPECT_EQ(seen[0].details, c.details);
        EXPECT_TRUE(OpenDialogs().empty());
    }
}

TEST_F(Notice, DetailsAreReadOnlyAndEnterOrTheCloseBoxEndIt)
{
    const struct Case {
        const char* label;
        std::function<StepResult(HWND)> answer;
        INT_PTR result;
    } cases[] = {
        {"Enter", [](HWND dialog) { return PressKey(dialog, VK_RETURN); }, IDOK},
        {"close box", [](HWND dialog) { return CloseDialog(dialog); }, IDCANCEL},
        {"typing, then OK",
         [](HWND dialog) {
             const StepResult typed = TypeText(dialog, IDC_ERROR_DETAILS, "changed");
             return typed ? Click(dialog, IDOK) : typed;
         },
         IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Seen> seen;
        const DialogHook hook = Answering(seen, c.answer);
        CDlgError dialog;
        dialog.m_strDetails = "Malformed SOAP";
        EXPECT_EQ(dialog.DoModal(), c.result);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].details, "Malformed SOAP");
        EXPECT_EQ(dialog.m_strDetails, "Malformed SOAP");
    }
}
