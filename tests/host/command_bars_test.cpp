// The suite's command bars on the client's windows, and the Outlook bar of the main window:
// what a caller adds, finds, changes and removes, and what outlasts the process.
#include "support/host/host_fixture.h"

#include <cstring>

#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/outlook/inspectors.h"
#include "qbwin/clipboard.h"
#include "qbwin/picture.h"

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
    EXPECT_EQ(Invoke(button.Get(), "PasteFace", kMethod), DISP_E_EXCEPTION) << "nothing on the clipboard";
    const CommandBarButton& kept = *held.Button("quillbrook-it");
    EXPECT_EQ(kept.Style(), 3);
    EXPECT_EQ(kept.Picture().Get().pdispVal, face.Get());
    EXPECT_EQ(kept.Mask().Get().pdispVal, mask.Get());
    EXPECT_FALSE(kept.Face()) << "kept as given, but only a bitmap picture has pixels";
    EXPECT_EQ(Object(controls.Get(), "Item", {Str("Quillbrook-It")}).Get(), button.Get());

    ASSERT_EQ(Invoke(button.Get(), "Delete", kMethod), S_OK);
    EXPECT_EQ(Number(Get(controls.Get(), "Count")), 0);
    ASSERT_EQ(Invoke(bar.Get(), "Delete", kMethod), S_OK);
    EXPECT_EQ(Invoke(bars.Get(), "Item", kMethod | kGet, {Str("Quillbrook")}), DISP_E_EXCEPTION);
    EXPECT_EQ(Invoke(bar.Get(), "Delete", kMethod), DISP_E_EXCEPTION);
}

// A packed DIB of 32-bit pixels given top-down (stored bottom-up), or a 1-bit mask of
// 0/1 values, in a clipboard block.
HGLOBAL PackedDib(int width, const std::vector<std::uint32_t>& pixels, WORD bitCount)
{
    const int height = static_cast<int>(pixels.size()) / width;
    const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    const std::size_t table = bitCount == 1 ? 8 : 0;
    const HGLOBAL block = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + table + stride * height);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER header;
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    std::memcpy(bytes, &header, sizeof header);
    if (table)
        std::memcpy(bytes + sizeof header, "\0\0\0\0\xFF\xFF\xFF\0", 8);
    std::uint8_t* bits = bytes + sizeof header + table;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bits + stride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = pixels[static_cast<std::size_t>(y) * width + x];
            if (bitCount == 1)
                row[x / 8] |= v ? 0x80 >> (x % 8) : 0;
            else
                std::memcpy(row + 4 * x, &v, 4);
        }
    }
    GlobalUnlock(block);
    return block;
}

void PutOnClipboard(const std::vector<std::pair<UINT, HGLOBAL>>& formats)
{
    ASSERT_TRUE(OpenClipboard(HWND{}));
    EmptyClipboard();
    for (const auto& [format, block] : formats)
        EXPECT_TRUE(SetClipboardData(format, block));
    CloseClipboard();
}

TEST_F(Bars, AButtonShowsItsFaceAsPixelsWhetherPastedOrGivenAsPictures)
{
    const ComPtr<IDispatch> bar = Object(Object(Object(App(), "ActiveExplorer").Get(), "CommandBars").Get(), "Add",
                                         {Str("Quillbrook")});
    const ComPtr<IDispatch> button = Object(Object(bar.Get(), "Controls").Get(), "Add", {I4(1)});
    const CommandBarButton& held = *host_->App().ActiveExplorer()->Bars().Find("Quillbrook")->Buttons()[0];
    const UINT faceFormat = RegisterClipboardFormat("Toolbar Button Face");
    const UINT maskFormat = RegisterClipboardFormat("Toolbar Button Mask");
    // 0x00RRGGBB as DIBs store them: red, green / blue, white.
    const std::vector<std::uint32_t> pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

    PutOnClipboard({{CF_DIB, PackedDib(2, pixels, 32)}});
    ASSERT_EQ(Invoke(button.Get(), "PasteFace", kMethod), S_OK) << "a plain picture serves as a face";
    std::optional<ButtonFace> face = held.Face();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->width, 2);
    EXPECT_EQ(face->Pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(face->Pixel(0, 1), RGB(0, 0, 255));
    EXPECT_TRUE(face->transparent.empty());

    // The toolbar formats win over CF_DIB, and the mask's white pixels are transparent.
    PutOnClipboard({{CF_DIB, PackedDib(2, {0, 0, 0, 0}, 32)},
                    {faceFormat, PackedDib(2, pixels, 32)},
                    {maskFormat, PackedDib(2, {1, 0, 0, 1}, 1)}});
    ASSERT_EQ(Invoke(button.Get(), "PasteFace", kMethod), S_OK);
    face = held.Face();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->Pixel(1, 0), RGB(0, 255, 0));
    EXPECT_TRUE(face->Transparent(0, 0));
    EXPECT_FALSE(face->Transparent(1, 0));
    EXPECT_TRUE(face->Transparent(1, 1));

    const std::uint32_t bits[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};  // blue, green, red, alpha bytes
    PICTDESC desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = CreateBitmap(2, 2, 1, 32, bits);
    desc.bmp.hpal = HPALETTE{};
    ComPtr<IDispatch> picture;
    ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IDispatch, true, picture.PutVoid()), S_OK);
    ASSERT_EQ(Put(button.Get(), "Picture", Variant::Dispatch(picture.Get()), kPutRef), S_OK);
    face = held.Face();
    ASSERT_TRUE(face) << "a new picture replaces the pasted face";
    EXPECT_EQ(face->Pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(face->Pixel(1, 1), RGB(255, 255, 255));
    EXPECT_TRUE(face->transparent.empty());

    PutOnClipboard({{CF_TEXT, PackedDib(1, {7}, 32)}});
    EXPECT_EQ(Invoke(button.Get(), "PasteFace", kMethod), DISP_E_EXCEPTION) << "no picture on the clipboard";
    EXPECT_TRUE(held.Face()) << "a failed paste keeps the face";
    PutOnClipboard({});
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
