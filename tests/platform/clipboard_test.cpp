// The clipboard and the memory blocks it holds: round trips, formats, enumeration order,
// ownership of the data, and the errors of a clipboard not opened or opened by another.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qbwin/clipboard.h"
#include "qbwin/gdi.h"
#include "qbwin/global_memory.h"
#include "support/ui_fixture.h"

using namespace qbwin;

namespace {

HGLOBAL Block(const std::string& bytes)
{
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

std::string Bytes(HANDLE data)
{
    const HGLOBAL block(data);
    const auto* at = static_cast<const char*>(GlobalLock(block));
    std::string out(at, GlobalSize(block));
    GlobalUnlock(block);
    return out;
}

// Each test starts and ends with a closed, empty clipboard and no block left over.
class Clipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        blocks_ = GlobalBlockCount();
        gdiObjects_ = GdiObjectCount();
    }
    void TearDown() override
    {
        CloseClipboard();
        ASSERT_TRUE(OpenClipboard(HWND{}));
        EmptyClipboard();
        CloseClipboard();
        EXPECT_EQ(GlobalBlockCount(), blocks_);
        EXPECT_EQ(GdiObjectCount(), gdiObjects_);
    }

    std::size_t blocks_ = 0;
    std::size_t gdiObjects_ = 0;
};

TEST_F(Clipboard, RoundTripsFormatsInTheOrderTheyWereSet)
{
    const UINT face = RegisterClipboardFormat("Toolbar Button Face");
    ASSERT_TRUE(OpenClipboard(HWND{}));
    ASSERT_TRUE(EmptyClipboard());
    const HGLOBAL text = Block("hello");
    EXPECT_EQ(SetClipboardData(CF_TEXT, text), HANDLE(text));
    ASSERT_TRUE(SetClipboardData(face, Block("face")));
    ASSERT_TRUE(SetClipboardData(CF_DIB, Block("dib")));
    ASSERT_TRUE(SetClipboardData(CF_TEXT, Block("again")));  // replaces in place, frees the old

    std::vector<UINT> order;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
        order.push_back(format);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(order, (std::vector<UINT>{CF_TEXT, face, CF_DIB}));
    EXPECT_EQ(CountClipboardFormats(), 3);
    EXPECT_EQ(Bytes(GetClipboardData(CF_TEXT)), "again");
    EXPECT_EQ(Bytes(GetClipboardData(face)), "face");
    EXPECT_EQ(GlobalSize(text), 0u) << "the replaced block was freed";
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP)) << "nothing is synthesized";
    ASSERT_TRUE(OpenClipboard(HWND{}));
    EXPECT_EQ(Bytes(GetClipboardData(CF_DIB)), "dib") << "the data outlives the close";
}

TEST_F(Clipboard, EmptyingFreesWhatTheClipboardOwnsAndAFailedSetLeavesItWithTheCaller)
{
    ASSERT_TRUE(OpenClipboard(HWND{}));
    ASSERT_TRUE(EmptyClipboard());
    const HGLOBAL owned = Block("x");
    const BYTE emf[] = {1, 2, 3, 4};
    const HENHMETAFILE metafile = SetEnhMetaFileBits(sizeof emf, emf);
    const HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    ASSERT_TRUE(SetClipboardData(CF_TEXT, owned));
    ASSERT_TRUE(SetClipboardData(CF_ENHMETAFILE, metafile));
    ASSERT_TRUE(SetClipboardData(CF_BITMAP, bitmap));

    // The wrong kind of handle for the format: refused, still the caller's.
    const HGLOBAL refused = Block("y");
    EXPECT_FALSE(SetClipboardData(CF_ENHMETAFILE, refused));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(refused), 1u);
    EXPECT_FALSE(GlobalFree(refused));

    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(EnumClipboardFormats(0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(GlobalSize(owned), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetObjectType(metafile), 0u);
    EXPECT_EQ(GetObjectType(bitmap), 0u);
}

TEST_F(Clipboard, CallsWithoutTheClipboardOpenFail)
{
    const HGLOBAL block = Block("kept");
    struct Case {
        const char* call;
        bool (*run)(HGLOBAL);
    } cases[] = {
        {"CloseClipboard", [](HGLOBAL) { return CloseClipboard() != 0; }},
        {"EmptyClipboard", [](HGLOBAL) { return EmptyClipboard() != 0; }},
        {"SetClipboardData", [](HGLOBAL b) { return bool(SetClipboardData(CF_TEXT, b)); }},
        {"GetClipboardData", [](HGLOBAL) { return bool(GetClipboardData(CF_TEXT)); }},
        {"EnumClipboardFormats", [](HGLOBAL) { return EnumClipboardFormats(0) != 0; }},
    };
    for (const Case& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(c.run(block)) << c.call;
        EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN) << c.call;
    }
    EXPECT_EQ(Bytes(block), "kept") << "a failed set leaves the block with its caller";
    GlobalFree(block);
}

TEST_F(Clipboard, AnotherOpenerIsRefusedUntilTheClipboardIsClosed)
{
    const qbtest::ScopedWindow first, second;
    ASSERT_TRUE(OpenClipboard(first.hwnd()));
    EXPECT_TRUE(OpenClipboard(first.hwnd())) << "the opener may open it again";
    EXPECT_EQ(GetOpenClipboardWindow(), first.hwnd());
    for (const HWND other : {second.hwnd(), HWND{}}) {
        EXPECT_FALSE(OpenClipboard(other));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), first.hwnd());
    ASSERT_TRUE(CloseClipboard());
    EXPECT_TRUE(OpenClipboard(second.hwnd()));
    ASSERT_TRUE(CloseClipboard());

    HWND gone;
    {
        const qbtest::ScopedWindow window;
        gone = window.hwnd();
    }
    EXPECT_FALSE(OpenClipboard(gone));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Clipboard, AMissingFormatOrNoDataIsAnError)
{
    ASSERT_TRUE(OpenClipboard(HWND{}));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(GetClipboardData(CF_UNICODETEXT));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
    EXPECT_FALSE(SetClipboardData(CF_TEXT, HANDLE{}));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED) << "no delayed rendering";
    const HGLOBAL freed = Block("z");
    GlobalFree(freed);
    EXPECT_FALSE(SetClipboardData(CF_TEXT, freed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Clipboard, RegisteredNamesAreCaseInsensitiveAndReadBack)
{
    const UINT mask = RegisterClipboardFormat("Toolbar Button Mask");
    EXPECT_GE(mask, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("TOOLBAR button mask"), mask);
    EXPECT_NE(RegisterClipboardFormat("Toolbar Button Face"), mask);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);

    char name[100] = "sentinel";
    EXPECT_EQ(GetClipboardFormatName(mask, name, sizeof name), 19);
    EXPECT_STREQ(name, "Toolbar Button Mask");
    EXPECT_EQ(GetClipboardFormatName(mask, name, 8), 7);
    EXPECT_STREQ(name, "Toolbar") << "a short buffer gets the start and a NUL";
    EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0) << "standard formats have no name";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(GlobalMemory, LocksCountOnMoveableBlocksOnly)
{
    const HGLOBAL moveable = GlobalAlloc(GHND, 16);
    ASSERT_TRUE(moveable);
    EXPECT_EQ(static_cast<const char*>(GlobalLock(moveable))[15], 0) << "zero-filled";
    ASSERT_TRUE(GlobalLock(moveable));
    EXPECT_TRUE(GlobalUnlock(moveable)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(moveable));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(GlobalUnlock(moveable));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

    const HGLOBAL fixed = GlobalAlloc(GPTR, 4);
    ASSERT_TRUE(GlobalLock(fixed));
    EXPECT_FALSE(GlobalUnlock(fixed));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED) << "a fixed block has no lock count";

    EXPECT_FALSE(GlobalFree(moveable));
    EXPECT_FALSE(GlobalFree(fixed));
    EXPECT_EQ(GlobalFree(moveable), moveable) << "a second free gives the handle back";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GlobalLock(moveable));
    EXPECT_FALSE(GlobalAlloc(0x8000, 4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(GlobalMemory, ALockedBlockNeverMoves)
{
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    void* locked = GlobalLock(block);
    EXPECT_FALSE(GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GlobalReAlloc(block, 4, 0), block) << "shrinking stays in place";
    EXPECT_EQ(GlobalLock(block), locked);
    GlobalUnlock(block);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT), block);
    EXPECT_EQ(GlobalSize(block), 1u << 20);
    GlobalFree(block);
}

}  // namespace
