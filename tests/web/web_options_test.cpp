// The client's Options dialog opened from the page's Tools menu, the options page inside it
// drawn and worked like any dialog's controls.
#include <gtest/gtest.h>

#include "options/options_fixture.h"
#include "web/web_fixture.h"

using namespace qbwin;
using webtest::ControlOf;
using webtest::json;

namespace {

// The options page's class served from this binary, and an add-in's sink that adds it.
class WebOptions : public webtest::WebTest {
protected:
    // The order matters: COM comes up first, the host next, and the page's class is registered
    // before a dialog can ask for it. The sink is advised last because it needs the running
    // application that App() returns.
    void SetUp() override
    {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        WebTest::SetUp();
        ASSERT_EQ(UpdatePropPageRegistry(true), S_OK);
        ComPtr<IUnknown> factory;
        ASSERT_EQ(_Module.DllGetClassObject(CLSID_PropPage, IID_IClassFactory, factory.PutVoid()), S_OK);
        ASSERT_EQ(CoRegisterClassObject(CLSID_PropPage, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &classCookie_),
                  S_OK);
        adder_ = ComPtr<optionstest::PagesAdder>(new optionstest::PagesAdder(kPropPageProgId, "Quillbrook"));
        advised_ = std::make_unique<optionstest::Advised>(App(), qbhost::IID_ApplicationEvents, adder_.Get());
    }
    // Undoes SetUp from the end: the sink is disconnected while the application still exists, and
    // the class object is revoked once the host is gone. The lock count is read only then, so a
    // count above zero means something still holds the module.
    void TearDown() override
    {
        advised_.reset();
        adder_.Reset();
        WebTest::TearDown();
        CoRevokeClassObject(classCookie_);
        EXPECT_EQ(_Module.GetLockCount(), 0) << "a page outlived the dialog";
        CoUninitialize();
    }

    ComPtr<optionstest::PagesAdder> adder_;
    std::unique_ptr<optionstest::Advised> advised_;
    DWORD classCookie_ = 0;
};

json OptionsDialogOf(const json& state)
{
    for (const json& dialog : state["dialogs"]) {
        if (dialog["caption"] == "Options")
            return dialog;
    }
    return json();
}

TEST_F(WebOptions, ToolsOptionsShowsThePageAndItsControlsTakeInput)
{
    // Stored before the dialog opens, so the page has these values to load; the checks below
    // expect them back.
    optionstest::StoreAccount("ada", "ctx-1", "sandbox");
    StartDisplay();
    WhileSpinning([&] {
        const json tools = State()["client"]["explorer"]["tools"];
        ASSERT_EQ(tools.size(), 1u);
        EXPECT_EQ(tools[0]["action"], "options");
        EXPECT_EQ(tools[0]["caption"], "Options\u2026");

        EXPECT_EQ(Input({{"action", "options"}}).first, 200);
        // The dialog opens on the other thread's loop, so the test waits for a control of the
        // inner page and not just for the dialog's frame.
        const json shown = State([](const json& s) { return !ControlOf(OptionsDialogOf(s), IDC_USERNAME).is_null(); });
        const json dialog = OptionsDialogOf(shown);
        ASSERT_TRUE(dialog.is_object()) << shown.dump();
        EXPECT_EQ(ControlOf(dialog, IDC_USERNAME)["text"], "ada");
        EXPECT_EQ(ControlOf(dialog, IDC_CONTEXTID)["password"], true);
        // Each dot is U+2022, three bytes in UTF-8; five of them match the five characters of
        // "ctx-1".
        EXPECT_EQ(ControlOf(dialog, IDC_CONTEXTID)["text"], "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2")
            << "the secret shows as dots";
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        // Selection 1 below is the zero-based index of "sandbox" in this list.
        EXPECT_EQ(ControlOf(dialog, IDC_SERVER)["items"], (json{"production", "sandbox"}));
        EXPECT_EQ(ControlOf(dialog, IDC_SERVER)["selection"], 1);
        EXPECT_EQ(ControlOf(dialog, qbhost::kOptionsTabsId)["items"], (json{"Quillbrook"}));
        EXPECT_FALSE(ControlOf(dialog, IDOK).is_null());

        const auto [status, answer] = Input({{"action", "options"}});
        EXPECT_EQ(status, 409) << "one Options dialog at a time";
        EXPECT_EQ(answer["failure"], "the mail client is behind the dialog \"Options\"");

        const int handle = dialog["handle"];
        EXPECT_EQ(Input({{"action", "type"}, {"dialog", handle}, {"control", IDC_USERNAME}, {"text", "x"}}).first, 200);
        // Typing marks the page as changed, which enables Apply; waiting for that shows the key
        // has arrived before the text is read.
        const json typed = State([](const json& s) {
            return ControlOf(OptionsDialogOf(s), qbhost::kOptionsApplyId)["enabled"] == true;
        });
        EXPECT_NE(ControlOf(OptionsDialogOf(typed), IDC_USERNAME)["text"], "ada") << "the page took the key";

        EXPECT_EQ(Input({{"action", "click"}, {"dialog", handle}, {"control", IDCANCEL}}).first, 200);
        // Waits for the dialog to be gone, so that the loop does not stop spinning with it still
        // open and the stored account is read after Cancel has finished.
        State([](const json& s) { return s["dialogs"].empty(); });
    });
    EXPECT_EQ(optionstest::StoredAccount("sandbox").UserName, "ada") << "Cancel stored nothing";
}

}  // namespace
