// Button faces through the clipboard: the user's clipboard saved and put back byte for
// byte, the face formats a button pastes, and the choice between pasting a face and giving
// picture objects, seen through the client's buttons.
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "AddinModule.h"
#include "ButtonFace.h"
#include "ClipBack.h"
#include "CmdBar.h"
#include "Resource.h"
#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/inspectors.h"
#include "qbwin/clipboard.h"
#include "qbwin/gdi.h"
#include "support/host/host_fixture.h"
#include "support/ui_fixture.h"
#include "test_button.h"

namespace hosttest {
namespace {

using namespace qbwin;
using namespace qbhost;
using addintest::TestButton;

const char* const kUserFormatName = "Quillbrook Test Notes";

// A format's bytes as the clipboard holds them: a memory block, or a metafile's bits.
using Content = std::map<UINT, std::string>;

std::string BlockBytes(HGLOBAL block)
{
    const auto* bytes = static_cast<const char*>(GlobalLock(block));
    if (!bytes)
        return {};
    std::string out(bytes, GlobalSize(block));
    GlobalUnlock(block);
    return out;
}

HGLOBAL Block(const std::string& bytes)
{
    const HGLOBAL block = GlobalAlloc(GHND, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// What a person's clipboard holds after copying a picture with some text: kept formats and
// formats that cannot be kept.
void CopyUsersContent()
{
    ASSERT_TRUE(OpenClipboard(HWND{}));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_TEXT, Block(std::string("Lease terms\0", 12)));
    SetClipboardData(RegisterClipboardFormat(kUserFormatName), Block("\x01\x02notes\xFF"));
    std::string dib(40 + 4, '\0');
    const BITMAPINFOHEADER header{40, 1, 1, 1, 32, BI_RGB, 4, 0, 0, 0, 0};
    std::memcpy(dib.data(), &header, sizeof header);
    dib.replace(40, 4, "\x10\x20\x30\x00", 4);
    SetClipboardData(CF_DIB, Block(dib));
    SetClipboardData(CF_BITMAP, CreateBitmap(2, 2, 1, 32, nullptr));
    const BYTE emf[] = {1, 0, 0, 0, 8, 0, 0, 0, 'p', 'i', 'c'};
    SetClipboardData(CF_ENHMETAFILE, SetEnhMetaFileBits(sizeof emf, emf));
    SetClipboardData(CF_PRIVATEFIRST, Block("private"));
    SetClipboardData(CF_GDIOBJFIRST, Block("gdi object"));
    CloseClipboard();
}

Content ClipboardContent()
{
    Content content;
    if (!OpenClipboard(HWND{}))
        return content;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        const HANDLE data = GetClipboardData(format);
        if (format == CF_ENHMETAFILE) {
            std::string bits(GetEnhMetaFileBits(HENHMETAFILE(data), 0, nullptr), '\0');
            GetEnhMetaFileBits(HENHMETAFILE(data), static_cast<UINT>(bits.size()),
                               reinterpret_cast<BYTE*>(bits.data()));
            content[format] = bits;
        } else if (format == CF_BITMAP) {
            content[format] = "<bitmap>";
        } else {
            content[format] = BlockBytes(HGLOBAL(data));
        }
    }
    CloseClipboard();
    return content;
}

// The user's content as it comes back: only the formats that can be kept.
Content KeptPart(Content content)
{
    content.erase(CF_BITMAP);
    content.erase(CF_PRIVATEFIRST);
    content.erase(CF_GDIOBJFIRST);
    return content;
}

void EmptyTheClipboard()
{
    if (OpenClipboard(HWND{})) {
        EmptyClipboard();
        CloseClipboard();
    }
}

class Clipboard : public ::testing::Test {
protected:
    void TearDown() override { EmptyTheClipboard(); }
};

TEST_F(Clipboard, ASnapshotPutsBackWhatCanBeKeptByteForByte)
{
    CopyUsersContent();
    const Content copied = ClipboardContent();
    ASSERT_EQ(copied.size(), 7u);
    {
        CClipBack snapshot;
        EXPECT_EQ(snapshot.Records().size(), 4u);
        ASSERT_TRUE(OpenClipboard(HWND{}));
        EmptyClipboard();
        SetClipboardData(CF_TEXT, Block("face"));
        CloseClipboard();
        EXPECT_TRUE(snapshot.Restore());
        EXPECT_TRUE(snapshot.Records().empty()) << "handed to the clipboard";
    }
    const Content back = ClipboardContent();
    EXPECT_EQ(back, KeptPart(copied));
    EXPECT_TRUE(back.count(RegisterClipboardFormat(kUserFormatName))) << "a registered format under its name's number";
}

TEST_F(Clipboard, ASnapshotThatIsNotPutBackFreesItsCopies)
{
    CopyUsersContent();
    const std::size_t blocks = GlobalBlockCount(), gdiObjects = GdiObjectCount();
    {
        CClipBack snapshot;
        EXPECT_EQ(GlobalBlockCount(), blocks + 3);
        EXPECT_EQ(GdiObjectCount(), gdiObjects + 1) << "the metafile's copy";
    }
    EXPECT_EQ(GlobalBlockCount(), blocks);
    EXPECT_EQ(GdiObjectCount(), gdiObjects);
    EXPECT_EQ(ClipboardContent().size(), 7u) << "the clipboard is left alone";
}

TEST_F(Clipboard, AnEmptyClipboardIsEmptiedAgain)
{
    EmptyTheClipboard();
    CClipBack snapshot;
    EXPECT_TRUE(snapshot.Records().empty());
    ASSERT_TRUE(OpenClipboard(HWND{}));
    SetClipboardData(CF_TEXT, Block("face"));
    CloseClipboard();
    EXPECT_TRUE(snapshot.Restore());
    EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST_F(Clipboard, AClipboardHeldElsewhereIsNeitherSavedNorTouched)
{
    CopyUsersContent();
    const Content copied = ClipboardContent();
    const std::size_t blocks = GlobalBlockCount();
    {
        const qbtest::ScopedWindow other;
        ASSERT_TRUE(OpenClipboard(other.hwnd()));
        CClipBack snapshot;
        EXPECT_TRUE(snapshot.Records().empty());
        EXPECT_FALSE(snapshot.Restore());
        CloseClipboard();
    }
    EXPECT_EQ(ClipboardContent(), copied);
    EXPECT_EQ(GlobalBlockCount(), blocks);
}

// The bits of a 1-bit-per-pixel bottom-up DIB at (x, y) counted from the top.
bool MaskBit(const std::string& dib, std::size_t bitsOffset, int width, int height, int x, int y)
{
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const auto byte = static_cast<unsigned char>(dib[bitsOffset + stride * (height - 1 - y) + x / 8]);
    return byte & (0x80 >> (x % 8));
}

TEST_F(Clipboard, TheFaceGoesOnTheClipboardWithItsMask)
{
    struct Case {
        unsigned faceId;
        int side;
    };
    const UINT faceFormat = RegisterClipboardFormat("Toolbar Button Face");
    const UINT maskFormat = RegisterClipboardFormat("Toolbar Button Mask");
    for (const Case c : {Case{IDB_SENDFACE, 32}, Case{IDB_SYNCFACE, 31}}) {
        EmptyTheClipboard();
        const std::size_t gdiObjects = GdiObjectCount();
        CopyUsersContent();
        const HBITMAP face =
            HBITMAP(LoadImage(AddinModule(), static_cast<int>(c.faceId), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
        ASSERT_TRUE(face);
        ASSERT_EQ(CopyButtonFaceToClipboard(face), S_OK);
        DeleteObject(face);
        EXPECT_EQ(GdiObjectCount(), gdiObjects) << "the mask and the DCs are gone, the user's bitmap with the clipboard";

        Content content = ClipboardContent();
        ASSERT_EQ(content.size(), 3u) << "the user's content is replaced";
        const std::size_t rowBytes = (static_cast<std::size_t>(c.side) + 31) / 32 * 4;
        EXPECT_EQ(content[CF_DIB].size(), 40u + 4u * c.side * c.side) << "32 bits per pixel, no colour table";
        EXPECT_EQ(content[faceFormat], content[CF_DIB]);
        const std::string& mask = content[maskFormat];
        ASSERT_EQ(mask.size(), 40 + 8 + rowBytes * c.side + 12);
        BITMAPINFOHEADER header;
        std::memcpy(&header, mask.data(), sizeof header);
        EXPECT_EQ(header.biWidth, c.side);
        EXPECT_EQ(header.biHeight, c.side);
        EXPECT_EQ(header.biBitCount, 1);
        EXPECT_EQ(mask.substr(40, 8), std::string("\0\0\0\0\xFF\xFF\xFF\0", 8)) << "black, white";
        EXPECT_EQ(mask.substr(mask.size() - 12), std::string(12, '\0'));
        EXPECT_TRUE(MaskBit(mask, 48, c.side, c.side, 0, 0)) << "the background";
        if (c.side == 32) {
            EXPECT_FALSE(MaskBit(mask, 48, 32, 32, 6, 4)) << "the page";
            EXPECT_TRUE(MaskBit(mask, 48, 32, 32, 8, 21)) << "the background's colour inside the page";
        }
    }
}

TEST_F(Clipboard, AFaceThatIsNoBitmapLeavesTheClipboardAlone)
{
    CopyUsersContent();
    const Content copied = ClipboardContent();
    const HBITMAP gone = CreateBitmap(4, 4, 1, 32, nullptr);
    DeleteObject(gone);
    EXPECT_EQ(CopyButtonFaceToClipboard(gone), HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ClipboardContent(), copied);
    HGLOBAL dib{};
    EXPECT_EQ(DDBToDIB(gone, BI_RGB, dib), HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(dib);
}

// A new mail window of a client of the version, with the user's content on the clipboard.
class PastedFace : public HostTest {
protected:
    void StartWith(const char* curVer, bool wordMail)
    {
        HostOptions options;
        options.curVer = curVer;
        options.wordMail = wordMail;
        StartHost(options);
        const ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
        ASSERT_EQ(Invoke(mail.Get(), "Display", kMethod), S_OK);
        inspector_ = Object(App(), "ActiveInspector");
        bar_ = std::make_unique<CCmdBar>();
        ASSERT_EQ(bar_->Create("Quillbrook", inspector_.Get()), S_OK);
        CopyUsersContent();
        copied_ = ClipboardContent();
    }
    // The new button's result; the button stays with the bar when it was made.
    HRESULT AddButton(unsigned faceId = IDB_SENDFACE)
    {
        auto button = std::make_unique<TestButton>(faceId);
        button->SetTag("qb0l;");
        const HRESULT hr = button->Create(bar_.get(), 1);
        if (SUCCEEDED(hr))
            button.release();
        return hr;
    }
    const CommandBarButton& Control() const
    {
        return *host_->App().AllInspectors().Active()->Bars().Find("Quillbrook")->Buttons()[0];
    }
    void TearDown() override
    {
        bar_.reset();
        inspector_.Reset();
        HostTest::TearDown();
        EmptyTheClipboard();
    }

    ComPtr<IDispatch> inspector_;
    std::unique_ptr<CCmdBar> bar_;
    Content copied_;
};

struct FaceCase {
    const char* curVer;
    bool wordMail;
    bool pasted;
};

void PrintTo(const FaceCase& c, std::ostream* out) { *out << c.curVer << (c.wordMail ? ", word mail" : ""); }

class FaceOfVersion : public PastedFace, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(FaceOfVersion, IsPastedBelowElevenOrInWordMailAndTheClipboardComesBack)
{
    const FaceCase& c = GetParam();
    StartWith(c.curVer, c.wordMail);
    const std::size_t blocks = GlobalBlockCount();
    ASSERT_EQ(AddButton(), S_OK);
    EXPECT_EQ(Control().Picture().Type() == VT_EMPTY, c.pasted);
    const std::optional<ButtonFace> face = Control().Face();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->width, 32);
    // Pasted, the face's 3-D grey has become the system's; as a picture it is as stored.
    EXPECT_EQ(face->Pixel(0, 0), c.pasted ? GetSysColor(COLOR_3DFACE) : RGB(192, 192, 192));
    EXPECT_TRUE(face->Transparent(0, 0));
    EXPECT_FALSE(face->Transparent(6, 4));
    EXPECT_TRUE(face->Transparent(8, 21));
    if (c.pasted) {
        EXPECT_EQ(ClipboardContent(), KeptPart(copied_)) << "the user's content is back";
        EXPECT_EQ(GlobalBlockCount(), blocks - 2) << "only the private and GDI-object formats are gone";
    } else {
        EXPECT_EQ(ClipboardContent(), copied_) << "the clipboard is not used";
        EXPECT_EQ(GlobalBlockCount(), blocks);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, FaceOfVersion,
                         ::testing::Values(FaceCase{"Outlook.Application.10", false, true},
                                           FaceCase{"Outlook.Application.11", false, false},
                                           FaceCase{"Outlook.Application.12", true, true},
                                           FaceCase{"Outlook.Application.9", false, false}),
                         [](const ::testing::TestParamInfo<FaceCase>& info) {
                             const std::string curVer = info.param.curVer;
                             return "Outlook" + curVer.substr(curVer.rfind('.') + 1) +
                                    (info.param.wordMail ? "WordMail" : "");
                         });

TEST_F(PastedFace, WithoutAFaceOnTheClipboardNothingIsPasted)
{
    StartWith("Outlook.Application.10", false);
    EXPECT_EQ(AddButton(1), HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND)) << "no such bitmap";
    EXPECT_FALSE(Control().Face()) << "the user's own picture is not taken as the face";
    EXPECT_EQ(ClipboardContent(), copied_) << "the clipboard was never touched";
    // The failed button's control keeps its caption; the next button would adopt it.
    ASSERT_EQ(Invoke(const_cast<CommandBarButton*>(&Control()), "Delete", kMethod), S_OK);

    const qbtest::ScopedWindow other;
    ASSERT_TRUE(OpenClipboard(other.hwnd()));
    EXPECT_EQ(AddButton(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)) << "the clipboard is someone else's";
    CloseClipboard();
    EXPECT_FALSE(Control().Face());
    EXPECT_EQ(ClipboardContent(), copied_);
    EXPECT_TRUE(bar_->Buttons().empty());
}

}  // namespace
}  // namespace hosttest
