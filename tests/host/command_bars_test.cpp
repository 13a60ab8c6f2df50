// The suite's command bars on the client's windows, and the Outlook bar of the main window:
// what a caller adds, finds, changes and removes, and what outlasts the process.
#include "host_fixture.h"

#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/outlook/inspectors.h"

namespace hosttest {
namespace {

using namespace qbwin;
using namespace qbhost;

class Bars : public HostTest {
protected:
    void SetUp() override { StartHost(); }
};

// A picture object as far as a button is concerned: any object.
class Picture final : public DispatchObject {};

TEST_F(Bars, ABarIsFoundOrAddedAndItsButtonsTakeWhatTheyAreGiven)
{
    const ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
    ASSERT_EQ(Invoke(mail.Get(), "Display", kMethod), S_OK);
    const ComPtr<IDispatch> inspector = Object(App(), "ActiveInspector");
    EXPECT_EQ(Text(Get(inspector.Get(), "IsWordMail")), "False");
    const ComPtr<IDispatch> bars = Object(inspector.Get(), "CommandBars");

    EXPECT_EQ(Invoke(bars.Get(), "Item", kMethod | kGet, {Str("Quillbrook")}), DISP_E_EXCEPTION);
    const ComPtr<IDispatch> bar =
        Object(bars.Get(), "Add", {Str("Quillbrook"), I4(1), Variant::Bool(false), Variant::Bool(true)});
    EXPECT_EQ(Object(bars.Get(), "Item", {Str("quillbrook")}).Get(), bar.Get());
    EXPECT_EQ(Invoke(bars.Get(), "Add", kMethod, {Str("Quillbrook")}), DISP_E_EXCEPTION) << "one bar per name";
    for (const char* name : {"Top", "Left", "Position", "RowIndex"})
        ASSERT_EQ(Put(bar.Get(), name, I4(7)), S_OK) << name;
    CommandBar& held = *host_->App().AllInspectors().Active()->Bars().Find("Quillbrook");
    EXPECT_EQ(held.Top() + held.Left() + held.Position() + held.RowIndex(), 28);

    const ComPtr<IDispatch> controls = Object(bar.Get(), "Controls");
    EXPECT_EQ(Invoke(controls.Get(), "Add", kMethod, {I4(10)}), DISP_E_EXCEPTION) << "buttons only";
    const ComPtr<IDispatch> button = Object(controls.Get(), "Add", {I4(1)});
    ASSERT_EQ(Put(button.Get(), "Caption", Str("Quillbrook-It")), S_OK);
    ASSERT_EQ(Put(button.Get(), "Style", I4(3)), S_OK);
    ASSERT_EQ(Put(button.Get(), "Visible", I4(1)), S_OK);
    const ComPtr<Picture> face(new Picture), mask(new Picture);
    ASSERT_EQ(Put(button.Get(), "Picture", Variant::Dispatch(face.Get()), kPutRef | kMethod), S_OK);
    ASSERT_EQ(Put(button.Get(), "Mask", Variant::Dispatch(mask.Get()), kPut | kMethod), S_OK);
    EXPECT_EQ(Put(button.Get(), "Picture", Str("face.bmp"), kPut), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Invoke(button.Get(), "PasteFace", kMethod), E_NOTIMPL);
    const CommandBarButton& kept = *held.Button("quillbrook-it");
    EXPECT_EQ(kept.Style(), 3);
    EXPECT_EQ(kept.Picture().Get().pdispVal, face.Get());
    EXPECT_EQ(kept.Mask().Get().pdispVal, mask.Get());
    EXPECT_EQ(Object(controls.Get(), "Item", {Str("Quillbrook-It")}).Get(), button.Get());

    ASSERT_EQ(Invoke(button.Get(), "Delete", kMethod), S_OK);
    EXPECT_EQ(Number(Get(controls.Get(), "Count")), 0);
    ASSERT_EQ(Invoke(bar.Get(), "Delete", kMethod), S_OK);
    EXPECT_EQ(Invoke(bars.Get(), "Item", kMethod | kGet, {Str("Quillbrook")}), DISP_E_EXCEPTION);
    EXPECT_EQ(Invoke(bar.Get(), "Delete", kMethod), DISP_E_EXCEPTION);
}

TEST_F(Bars, TheOutlookBarsGroupsAndShortcutsOutlastTheProcess)
{
    {
        const ComPtr<IDispatch> pane =
            Object(Object(Object(App(), "ActiveExplorer").Get(), "Panes").Get(), "Item", {Str("OutlookBar")});
        ASSERT_EQ(Put(pane.Get(), "Visible", Variant::Bool(true)), S_OK);
        EXPECT_TRUE(host_->App().ActiveExplorer()->OutlookBarVisible());
        const ComPtr<IDispatch> groups = Object(Object(pane.Get(), "Contents").Get(), "Groups");
        const LONG count = Number(Get(groups.Get(), "Count"));
        const ComPtr<IDispatch> group = Object(groups.Get(), "Add", {Str("Quillbrook"), I4(count + 1)});
        ASSERT_EQ(Put(group.Get(), "ViewType", Variant(Variant::I4(2))), S_OK);
        const ComPtr<IDispatch> shortcuts = Object(group.Get(), "Shortcuts");
        const ComPtr<IDispatch> copies =
            Object(shortcuts.Get(), "Add", {Str("file:\\/tmp/Sent Items"), Str("Sent Items"), I4(1)});
        ASSERT_EQ(Invoke(copies.Get(), "SetIcon", kMethod, {Str("/opt/Quillbrook.ico")}), S_OK);
        Object(shortcuts.Get(), "Add", {Variant::Dispatch(DefaultFolder(kFolderTasks).Get()), Str("Receipts"), I4(1)});
        EXPECT_EQ(Invoke(shortcuts.Get(), "Add", kMethod, {Str("x"), Str("Far"), I4(9)}), DISP_E_EXCEPTION);
    }
    Restart();
    const ComPtr<IDispatch> groups = Object(
        Object(Object(Object(Object(App(), "ActiveExplorer").Get(), "Panes").Get(), "Item", {Str("OutlookBar")}).Get(),
               "Contents")
            .Get(),
        "Groups");
    const ComPtr<IDispatch> group = Object(groups.Get(), "Item", {I4(2)});
    EXPECT_EQ(Text(Get(group.Get(), "Name")), "Quillbrook");
    EXPECT_EQ(Number(Get(group.Get(), "ViewType")), 2);
    const ComPtr<IDispatch> shortcuts = Object(group.Get(), "Shortcuts");
    EXPECT_EQ(Text(Get(Object(shortcuts.Get(), "Item", {I4(1)}).Get(), "Name")), "Receipts");
    const ComPtr<IDispatch> target = Object(Object(shortcuts.Get(), "Item", {I4(1)}).Get(), "Target");
    EXPECT_EQ(Text(Get(target.Get(), "Name")), "Tasks");
    EXPECT_EQ(Text(Get(Object(shortcuts.Get(), "Item", {Str("Sent Items")}).Get(), "Target")),
              "file:\\/tmp/Sent Items");
    ASSERT_EQ(Invoke(groups.Get(), "Remove", kMethod, {I4(2)}), S_OK);
    EXPECT_EQ(Number(Get(groups.Get(), "Count")), 1);
}

}  // namespace
}  // namespace hosttest
