// A dialog drawn from the live window tree and worked through the page's input.
#include <gtest/gtest.h>

#include <atomic>

#include "qbwin/controls.h"
#include "qbwin/dialog.h"
#include "support/ui_fixture.h"
#include "web/web_fixture.h"

using namespace qbwin;
using webtest::ControlOf;
using webtest::json;

namespace {

constexpr int kName = 101, kPassword = 102, kRemember = 103, kService = 104;

constexpr const char* kSignIn = R"(DIALOG 0, 0, 200, 120
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Sign in"
FONT 8, "MS Shell Dlg"
CONTROL "&Name:", IDC_STATIC, Static, SS_LEFT, 7, 9, 40, 8
CONTROL "", 101, Edit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 7, 140, 14
CONTROL "&Password:", IDC_STATIC, Static, SS_LEFT, 7, 27, 40, 8
CONTROL "", 102, Edit, ES_PASSWORD | WS_BORDER | WS_TABSTOP, 50, 25, 140, 14
CONTROL "&Remember me", 103, Button, BS_AUTOCHECKBOX | WS_TABSTOP, 50, 43, 100, 10
CONTROL "", 104, ComboBox, CBS_DROPDOWNLIST | WS_TABSTOP, 50, 57, 140, 60
CONTROL "OK", IDOK, Button, BS_DEFPUSHBUTTON | WS_TABSTOP, 86, 99, 50, 14
CONTROL "Cancel", IDCANCEL, Button, BS_PUSHBUTTON | WS_TABSTOP, 140, 99, 50, 14
)";

struct Answered {
    std::string name, password;
    UINT remember = 0;
    int service = -1;
};

// The sign-in dialog as a person would fill it: what it held when OK was pressed. A guard
// timer closes it should the browser's side never do so.
INT_PTR RunSignIn(const DialogTemplate& dialog, Answered& answered)
{
    return DialogBoxIndirectParam(dialog, HWND{}, [&answered](HWND self, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            SendDlgItemMessage(self, kService, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Sandbox"));
            SendDlgItemMessage(self, kService, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Production"));
            SetDlgItemText(self, kPassword, "s3cret");
            SetTimer(self, 1, 30000);
            return 1;
        }
        if (message == WM_TIMER) {
            EndDialog(self, -2);
            return 1;
        }
        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            answered.name = GetDlgItemText(self, kName);
            answered.password = GetDlgItemText(self, kPassword);
            answered.remember = IsDlgButtonChecked(self, kRemember);
            answered.service = static_cast<int>(SendDlgItemMessage(self, kService, CB_GETCURSEL, 0, 0));
            EndDialog(self, LOWORD(wParam));
            return 1;
        }
        return 0;
    });
}

class WebDialog : public webtest::WebTest {
protected:
    // Runs the dialog while the browser's side works it.
    INT_PTR WhileOpen(Answered& answered, const std::function<void(const json& dialog)>& browser)
    {
        std::thread side([&] {
            const json state = State([](const json& s) { return s["dialogs"].size() == 1; });
            if (state["dialogs"].size() == 1)
                browser(state["dialogs"][0]);
        });
        const INT_PTR result = RunSignIn(template_, answered);
        side.join();
        return result;
    }

    DialogTemplate template_ = qbtest::Template(kSignIn);
};

TEST_F(WebDialog, ShowsTheTemplatesControlsAtTheirPlacesWithTheirState)
{
    StartDisplay();
    Answered answered;
    std::string body;
    const INT_PTR result = WhileOpen(answered, [&](const json& dialog) {
        body = dialog.dump();
        EXPECT_EQ(dialog["caption"], "Sign in");
        EXPECT_TRUE(dialog["enabled"]);
        const RECT size = DialogUnitsToPixels(template_, 0, 0, 200, 120);
        EXPECT_EQ(dialog["w"], size.Width());
        EXPECT_EQ(dialog["h"], size.Height());

        const struct Case {
            int id;
            const char* kind;
            const char* text;
            int x, y, cx, cy;
        } cases[] = {
            {kName, "edit", "", 50, 7, 140, 14},
            {kRemember, "check", "&Remember me", 50, 43, 100, 10},
            {kService, "combo", "", 50, 57, 140, 60},
            {IDOK, "button", "OK", 86, 99, 50, 14},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            const json control = ControlOf(dialog, c.id);
            ASSERT_TRUE(control.is_object());
            EXPECT_EQ(control["kind"], c.kind);
            EXPECT_EQ(control["text"], c.text);
            const RECT at = DialogUnitsToPixels(template_, c.x, c.y, c.cx, c.cy);
            EXPECT_EQ(control["x"], at.left);
            EXPECT_EQ(control["y"], at.top);
            EXPECT_EQ(control["w"], at.Width());
            EXPECT_EQ(control["h"], at.Height());
            EXPECT_TRUE(control["enabled"]);
        }
        EXPECT_TRUE(ControlOf(dialog, IDOK)["default"]);
        EXPECT_EQ(ControlOf(dialog, kService)["items"], json::array({"Sandbox", "Production"}));
        EXPECT_EQ(ControlOf(dialog, kService)["selection"], -1);
        int labels = 0;
        for (const json& control : dialog["controls"])
            labels += control["kind"] == "label";
        EXPECT_EQ(labels, 2);  // both labels share one id and still each show

        Input({{"action", "close"}, {"dialog", dialog["handle"]}});
    });
    EXPECT_EQ(result, IDCANCEL);
    // The password shows as one dot a character, never in clear.
    EXPECT_EQ(body.find("s3cret"), std::string::npos);
    EXPECT_NE(body.find("\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\""),
              std::string::npos);
}

TEST_F(WebDialog, APersonsInputWorksTheRealDialog)
{
    StartDisplay();
    Answered answered;
    const INT_PTR result = WhileOpen(answered, [&](const json& dialog) {
        const json handle = dialog["handle"];
        const json steps[] = {
            {{"action", "type"}, {"dialog", handle}, {"control", kName}, {"text", "Ann"}},
            {{"action", "key"}, {"dialog", handle}, {"key", "Backspace"}},
            {{"action", "type"}, {"dialog", handle}, {"control", kName}, {"text", "n Lee"}},
            {{"action", "click"}, {"dialog", handle}, {"control", kRemember}},
            {{"action", "selectItem"}, {"dialog", handle}, {"control", kService}, {"text", "Production"}},
        };
        for (const json& step : steps) {
            SCOPED_TRACE(step.dump());
            EXPECT_EQ(Input(step).first, 200);
        }
        // The page sees what the dialog now holds.
        const json seen = State([](const json& s) {
            return s["dialogs"].size() == 1 && ControlOf(s["dialogs"][0], kService)["selection"] == 1;
        })["dialogs"][0];
        EXPECT_EQ(ControlOf(seen, kName)["text"], "Ann Lee");
        EXPECT_EQ(ControlOf(seen, kRemember)["checked"], BST_CHECKED);
        EXPECT_EQ(Input({{"action", "click"}, {"dialog", handle}, {"control", IDOK}}).first, 200);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(answered.name, "Ann Lee");
    EXPECT_EQ(answered.password, "s3cret");
    EXPECT_EQ(answered.remember, BST_CHECKED);
    EXPECT_EQ(answered.service, 1);
}

TEST_F(WebDialog, InputThatCannotBeCarriedOutIsRefusedWithWhatWasWanted)
{
    StartDisplay();
    Answered answered;
    WhileOpen(answered, [&](const json& dialog) {
        const json handle = dialog["handle"];
        const struct Case {
            json input;
            int status;
            const char* failure;
        } cases[] = {
            {{{"action", "click"}, {"dialog", handle}, {"control", 999}}, 409, "no control 999 in \"Sign in\""},
            {{{"action", "click"}, {"dialog", 12345}, {"control", IDOK}}, 409, "no such open dialog"},
            {{{"action", "key"}, {"dialog", handle}, {"key", "F13"}}, 409, "no such key: \"F13\""},
            {{{"action", "selectItem"}, {"dialog", handle}, {"control", kService}, {"text", "Elsewhere"}}, 409,
             "no item \"Elsewhere\" in combo box 104"},
            {{{"action", "setDate"}, {"dialog", handle}, {"control", kName}, {"date", "2027-02-30"}}, 409,
             "no such date: \"2027-02-30\""},
            {{{"action", "shake"}, {"dialog", handle}, {"control", kName}, {"row", 1}}, 409, "no such input: \"shake\""},
            {{{"action", "folder"}, {"folder", "Tasks"}}, 409, "the mail client is behind the dialog \"Sign in\""},
            {json::array({1, 2}), 400, "an input is a JSON object"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.input.dump());
            const auto [status, answer] = Input(c.input);
            EXPECT_EQ(status, c.status);
            EXPECT_FALSE(answer["ok"]);
            EXPECT_EQ(answer["failure"], c.failure);  // the first line only: no screen dump goes out
        }
        Input({{"action", "click"}, {"dialog", handle}, {"control", IDCANCEL}});
    });
    EXPECT_EQ(answered.name, "");
}

}  // namespace
