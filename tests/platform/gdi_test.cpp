// Device contexts, bitmaps, block transfers with the platform's colour conversions, and
// device-independent bitmaps read back with GetDIBits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qbwin/gdi.h"
#include "support/ui_fixture.h"

using namespace qbwin;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A memory DC with its own bitmap selected; both go with the object.
class Canvas {
public:
    Canvas(int width, int height, UINT bitsPerPixel, std::vector<COLORREF> pixels = {})
        : dc_(CreateCompatibleDC(HDC{})), bitmap_(CreateBitmap(width, height, 1, bitsPerPixel, nullptr)),
          width_(width)
    {
        previous_ = SelectObject(dc_, bitmap_);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            SetPixel(dc_, static_cast<int>(i) % width, static_cast<int>(i) / width, pixels[i]);
    }
    ~Canvas()
    {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    COLORREF At(int i) const { return GetPixel(dc_, i % width_, i / width_); }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
    int width_;
};

class Gdi : public ::testing::Test {
protected:
    void SetUp() override { objects_ = GdiObjectCount(); }
    void TearDown() override { EXPECT_EQ(GdiObjectCount(), objects_) << "a GDI object leaked"; }

    std::size_t objects_ = 0;
};

TEST_F(Gdi, RasterOperationsCombineSourceAndDestinationBits)
{
    constexpr COLORREF s = RGB(0xF0, 0x0F, 0xAA);
    constexpr COLORREF d = RGB(0xCC, 0x33, 0x0F);
    struct Case {
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {SRCCOPY, s},
        {NOTSRCCOPY, RGB(0x0F, 0xF0, 0x55)},
        {SRCAND, RGB(0xC0, 0x03, 0x0A)},
        {SRCPAINT, RGB(0xFC, 0x3F, 0xAF)},
        {SRCINVERT, RGB(0x3C, 0x3C, 0xA5)},
        {BLACKNESS, kBlack},
        {WHITENESS, kWhite},
        {DSTINVERT, RGB(0x33, 0xCC, 0xF0)},
    };
    for (const Case& c : cases) {
        const Canvas source(1, 1, 32, {s});
        const Canvas dest(1, 1, 32, {d});
        ASSERT_TRUE(BitBlt(dest.dc(), 0, 0, 1, 1, source.dc(), 0, 0, c.rop)) << std::hex << c.rop;
        EXPECT_EQ(dest.At(0), c.expected) << std::hex << c.rop;
    }
    const Canvas dest(1, 1, 32);
    EXPECT_FALSE(BitBlt(dest.dc(), 0, 0, 1, 1, HDC{}, 0, 0, 0x00F00021)) << "PATCOPY takes a brush";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Gdi, ColourBecomesMonochromeByTheSourceBackgroundAndBackByTheDestinationColours)
{
    const Canvas colour(3, 1, 24, {kMagenta, RGB(1, 2, 3), kWhite});
    const Canvas mono(3, 1, 1);
    SetBkColor(colour.dc(), kMagenta);
    ASSERT_TRUE(BitBlt(mono.dc(), 0, 0, 3, 1, colour.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(mono.At(0), kWhite) << "the background colour becomes 1";
    EXPECT_EQ(mono.At(1), kBlack);
    EXPECT_EQ(mono.At(2), kBlack) << "white is not the background here";

    const Canvas back(3, 1, 32);
    SetBkColor(back.dc(), RGB(10, 20, 30));
    SetTextColor(back.dc(), RGB(40, 50, 60));
    ASSERT_TRUE(BitBlt(back.dc(), 0, 0, 3, 1, mono.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(back.At(0), RGB(10, 20, 30)) << "1 takes the destination's background colour";
    EXPECT_EQ(back.At(1), RGB(40, 50, 60)) << "0 takes its text colour";
}

// The masked painting of a logo: its magenta pixels leave the target as it was.
TEST_F(Gdi, AMaskBuiltFromTheBackgroundColourPaintsTransparently)
{
    const COLORREF logo[] = {kMagenta, RGB(200, 0, 0), RGB(0, 200, 0), kMagenta};
    const COLORREF below[] = {RGB(9, 9, 9), RGB(8, 8, 8), RGB(7, 7, 7), RGB(6, 6, 6)};
    const Canvas target(4, 1, 32, {below, below + 4});
    const Canvas picture(4, 1, 32, {logo, logo + 4});
    const Canvas mask(4, 1, 1), inverse(4, 1, 1), work(4, 1, 32);

    SetBkColor(picture.dc(), kMagenta);
    BitBlt(mask.dc(), 0, 0, 4, 1, picture.dc(), 0, 0, SRCCOPY);
    SetBkColor(picture.dc(), kWhite);
    BitBlt(inverse.dc(), 0, 0, 4, 1, mask.dc(), 0, 0, NOTSRCCOPY);
    BitBlt(work.dc(), 0, 0, 4, 1, target.dc(), 0, 0, SRCCOPY);
    BitBlt(work.dc(), 0, 0, 4, 1, mask.dc(), 0, 0, SRCAND);
    BitBlt(picture.dc(), 0, 0, 4, 1, inverse.dc(), 0, 0, SRCAND);
    BitBlt(work.dc(), 0, 0, 4, 1, picture.dc(), 0, 0, SRCPAINT);
    BitBlt(target.dc(), 0, 0, 4, 1, work.dc(), 0, 0, SRCCOPY);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(target.At(i), logo[i] == kMagenta ? below[i] : logo[i]) << i;
}

TEST_F(Gdi, ABlockTransferIsClippedAndMayOverlapItself)
{
    const Canvas strip(4, 1, 32, {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), RGB(4, 0, 0)});
    ASSERT_TRUE(BitBlt(strip.dc(), 1, 0, 4, 1, strip.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(strip.At(0), RGB(1, 0, 0));
    EXPECT_EQ(strip.At(1), RGB(1, 0, 0));
    EXPECT_EQ(strip.At(2), RGB(2, 0, 0)) << "read before written";
    EXPECT_EQ(strip.At(3), RGB(3, 0, 0));
    EXPECT_EQ(GetPixel(strip.dc(), 4, 0), CLR_INVALID);
}

TEST_F(Gdi, AFreshMemoryDcMakesMonochromeCompatibleBitmaps)
{
    const HDC screen = GetDC(HWND{});
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP mono = CreateCompatibleBitmap(memory, 8, 8);
    const HBITMAP colour = CreateCompatibleBitmap(screen, 8, 8);
    BITMAP info;
    ASSERT_EQ(GetObject(mono, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(info.bmWidthBytes, 2) << "rows rounded up to 16 bits";
    ASSERT_TRUE(GetObject(colour, sizeof info, &info));
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);

    const HGDIOBJ first = SelectObject(memory, colour);
    ASSERT_TRUE(first);
    const HDC other = CreateCompatibleDC(HDC{});
    EXPECT_FALSE(SelectObject(other, colour)) << "selected into one DC at a time";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(DeleteObject(colour)) << "still selected";
    EXPECT_EQ(SelectObject(memory, first), HGDIOBJ(colour));
    EXPECT_TRUE(DeleteObject(colour));
    EXPECT_FALSE(DeleteObject(colour));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SelectObject(screen, mono)) << "bitmaps go into memory DCs only";

    EXPECT_FALSE(DeleteDC(screen)) << "a DC from GetDC goes back with ReleaseDC";
    EXPECT_EQ(ReleaseDC(HWND{}, screen), 1);
    EXPECT_EQ(GetBkColor(screen), CLR_INVALID);
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteDC(other));
}

TEST_F(Gdi, AWindowKeepsWhatWasPaintedOnItUntilItGoes)
{
    HWND gone;
    {
        const qbtest::ScopedWindow window;
        gone = window.hwnd();
        HDC dc = GetDC(window.hwnd());
        EXPECT_EQ(GetPixel(dc, 5, 5), kWhite);
        SetPixel(dc, 5, 5, RGB(1, 2, 3));
        ReleaseDC(window.hwnd(), dc);
        dc = GetDC(window.hwnd());
        EXPECT_EQ(GetPixel(dc, 5, 5), RGB(1, 2, 3));
        EXPECT_EQ(ReleaseDC(HWND{}, dc), 0) << "released by its own window";
        ReleaseDC(window.hwnd(), dc);
    }
    EXPECT_FALSE(GetDC(gone));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A header and colour table with a guard past them, as a caller allocates them.
struct DibHeader {
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER)};
    RGBQUAD colors[2]{{1, 1, 1, 1}, {1, 1, 1, 1}};
    std::uint32_t guard = 0xDEADBEEF;

    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

TEST_F(Gdi, AHeaderOnlyQueryGivesTheBitmapsFormatAndImageSize)
{
    const Canvas mono(32, 32, 1), colour(32, 32, 32);
    struct Case {
        HBITMAP bitmap;
        WORD bits;
        DWORD imageSize;
    } cases[] = {{mono.bitmap(), 1, 128}, {colour.bitmap(), 32, 4096}};
    for (const Case& c : cases) {
        DibHeader dib;
        ASSERT_TRUE(GetDIBits(mono.dc(), c.bitmap, 0, 0, nullptr, dib.info(), DIB_RGB_COLORS));
        EXPECT_EQ(dib.header.biWidth, 32);
        EXPECT_EQ(dib.header.biHeight, 32);
        EXPECT_EQ(dib.header.biPlanes, 1);
        EXPECT_EQ(dib.header.biBitCount, c.bits);
        EXPECT_EQ(dib.header.biCompression, BI_RGB);
        EXPECT_EQ(dib.header.biSizeImage, c.imageSize);
        EXPECT_EQ(dib.colors[0].rgbReserved, 1) << "no colour table on the header-only query";
        EXPECT_EQ(dib.guard, 0xDEADBEEFu);
    }
}

TEST_F(Gdi, FullRowsComeBottomUpWithTheirColourTable)
{
    // Two rows: top white-black-black, bottom black-white-black.
    const Canvas mono(3, 2, 1, {kWhite, kBlack, kBlack, kBlack, kWhite, kBlack});
    DibHeader dib;
    dib.header.biBitCount = 1;
    BYTE bits[8 + 1];
    std::memset(bits, 0xAA, sizeof bits);
    EXPECT_EQ(GetDIBits(mono.dc(), mono.bitmap(), 0, 2, bits, dib.info(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(dib.header.biSizeImage, 8u) << "rows rounded up to 32 bits";
    EXPECT_EQ(bits[0], 0x40) << "the bottom row first";
    EXPECT_EQ(bits[4], 0x80);
    EXPECT_EQ(bits[8], 0xAA) << "nothing written past the image";
    EXPECT_EQ(dib.colors[0].rgbRed, 0);
    EXPECT_EQ(dib.colors[1].rgbRed, 255);
    EXPECT_EQ(dib.guard, 0xDEADBEEFu);

    // One scan line from line 1 (the top row of a bottom-up bitmap), and top-down rows.
    EXPECT_EQ(GetDIBits(mono.dc(), mono.bitmap(), 1, 5, bits, dib.info(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(bits[0], 0x80);
    dib.header.biHeight = -2;
    EXPECT_EQ(GetDIBits(mono.dc(), mono.bitmap(), 0, 2, bits, dib.info(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(bits[0], 0x80);
    EXPECT_EQ(dib.header.biHeight, -2);

    const Canvas colour(1, 1, 32, {RGB(10, 20, 30)});
    dib.header.biBitCount = 24;
    dib.header.biHeight = 1;
    EXPECT_EQ(GetDIBits(colour.dc(), colour.bitmap(), 0, 1, bits, dib.info(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(bits[0], 30) << "blue, green, red";
    EXPECT_EQ(bits[2], 10);
    EXPECT_EQ(bits[3], 0) << "the row's padding is zero";

    dib.header.biBitCount = 4;
    EXPECT_EQ(GetDIBits(colour.dc(), colour.bitmap(), 0, 1, bits, dib.info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetDIBits(colour.dc(), HBITMAP{}, 0, 1, bits, dib.info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Gdi, DeviceBitsAndDibRowsGoIntoBitmaps)
{
    const std::uint32_t device[] = {0x80112233, 0x00445566};  // alpha, red, green, blue
    const HBITMAP made = CreateBitmap(2, 1, 1, 32, device);
    const HDC dc = CreateCompatibleDC(HDC{});
    const HGDIOBJ previous = SelectObject(dc, made);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x11, 0x22, 0x33));

    // A 4-bit DIB of two pixels through its colour table.
    struct {
        BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 2, 1, 1, 4};
        RGBQUAD colors[16]{};
    } dib;
    dib.colors[3] = {0x0C, 0x0B, 0x0A, 0};
    const BYTE bits[4] = {0x30, 0, 0, 0};
    EXPECT_EQ(SetDIBits(dc, made, 0, 1, bits, reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS), 1);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x0A, 0x0B, 0x0C));
    EXPECT_EQ(GetPixel(dc, 1, 0), kBlack);
    SelectObject(dc, previous);
    DeleteObject(made);
    DeleteDC(dc);
    EXPECT_FALSE(CreateBitmap(1, 1, 1, 16, nullptr)) << "1, 24 or 32 bits per pixel";
}

TEST_F(Gdi, MetafilesAreKeptAndCopiedAsTheyAre)
{
    const BYTE bytes[] = {1, 2, 3};
    const HENHMETAFILE original = SetEnhMetaFileBits(sizeof bytes, bytes);
    const HENHMETAFILE copy = CopyEnhMetaFile(original, nullptr);
    EXPECT_TRUE(DeleteEnhMetaFile(original));
    BYTE out[3] = {};
    EXPECT_EQ(GetEnhMetaFileBits(copy, 0, nullptr), 3u);
    EXPECT_EQ(GetEnhMetaFileBits(copy, 2, out), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetEnhMetaFileBits(copy, 3, out), 3u);
    EXPECT_EQ(out[2], 3);
    EXPECT_FALSE(CopyEnhMetaFile(copy, "file.emf"));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(DeleteEnhMetaFile(copy));
    EXPECT_FALSE(DeleteEnhMetaFile(copy));
}

TEST_F(Gdi, SystemColoursCanBeChangedForTheProcess)
{
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    EXPECT_NE(face, RGB(192, 192, 192)) << "a classic grey is no system colour";
    const int index = COLOR_3DFACE;
    const COLORREF changed = RGB(1, 2, 3);
    ASSERT_TRUE(SetSysColors(1, &index, &changed));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), changed);
    SetSysColors(1, &index, &face);
}

}  // namespace
