// PNG images from a library's resources, the way a button face is made: copied into a
// movable block, read through a stream that does not own it, decoded, drawn into a 32-bit
// bitmap over transparent black and wrapped in a picture object whose pixels are read back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "qbwin/com_ptr.h"
#include "qbwin/gdiplus.h"
#include "qbwin/picture.h"
#include "qbwin/resources.h"

using namespace qbwin;
using gdiplus::Bitmap;
using gdiplus::Color;

namespace {

// Straight 0xAARRGGBB to what the bitmap holds: every channel scaled by alpha.
std::uint32_t Premultiplied(std::uint32_t argb)
{
    const std::uint32_t a = argb >> 24;
    const auto scale = [&](int shift) { return (((argb >> shift) & 0xFF) * a + 127) / 255 << shift; };
    return a << 24 | scale(16) | scale(8) | scale(0);
}

class Images : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibrary(QB_REGISTRAR_TEST_LIBRARY);
        ASSERT_TRUE(module_);
        gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(gdiplus::GdiplusStartup(&token_, &input, nullptr), gdiplus::Ok);
        objects_ = GdiObjectCount();
        blocks_ = GlobalBlockCount();
    }
    void TearDown() override
    {
        gdiplus::GdiplusShutdown(token_);
        EXPECT_EQ(GdiObjectCount(), objects_) << "every bitmap went with its picture";
        EXPECT_EQ(GlobalBlockCount(), blocks_);
        EXPECT_TRUE(FreeLibrary(module_));
    }

    // The resource's bytes in a movable block, held locked while the stream reads it.
    struct Held {
        HGLOBAL block{};
        ~Held()
        {
            GlobalUnlock(block);
            GlobalFree(block);
        }
    };

    std::unique_ptr<Bitmap> Decode(int id, Held& held)
    {
        const HRSRC found = FindResource(module_, id, RT_RCDATA);
        const DWORD size = SizeofResource(module_, found);
        held.block = GlobalAlloc(GMEM_MOVEABLE, size);
        void* bytes = GlobalLock(held.block);
        std::memcpy(bytes, LockResource(LoadResource(module_, found)), size);
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateStreamOnHGlobal(held.block, 0, stream.Put()), S_OK);
        return std::unique_ptr<Bitmap>(Bitmap::FromStream(stream.Get()));
    }

    // The picture's bitmap read back as 32-bit rows, top-down.
    static std::vector<std::uint32_t> Pixels(IDispatch* picture, int width, int height)
    {
        ComPtr<IPicture> pic;
        EXPECT_EQ(picture->QueryInterface(IID_IPicture, pic.PutVoid()), S_OK);
        OLE_HANDLE handle = 0;
        EXPECT_EQ(pic->get_Handle(&handle), S_OK);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
        const HDC dc = CreateCompatibleDC(HDC{});
        EXPECT_EQ(GetDIBits(dc, HBITMAP{handle}, 0, height, pixels.data(), &info, DIB_RGB_COLORS), height);
        DeleteDC(dc);
        return pixels;
    }

    HMODULE module_{};
    gdiplus::ULONG_PTR token_ = 0;
    std::size_t objects_ = 0;
    std::size_t blocks_ = 0;
};

TEST_F(Images, DecodedIntoABitmapAndAPicture)
{
    struct Case {
        int id;
        int width;
        int height;
        std::function<std::uint32_t(int x, int y)> argb;  // as drawn into the file
    };
    const std::uint32_t palette[] = {0xFFFF0000, 0xFF00FF00, 0x800000FF, 0x00FFFFFF};
    const Case cases[] = {
        {20003, 32, 32, [](int x, int y) { return std::uint32_t(4 * (x + y)) << 24 | std::uint32_t(8 * x) << 16 | std::uint32_t(8 * y) << 8 | 128; }},
        {201, 8, 8, [&](int x, int y) { return palette[(x + y) % 4]; }},
        {202, 16, 2, [](int x, int) { return 0xFF000000 | 0x010101u * (16 * x); }},
    };
    for (const Case& c : cases) {
        Held held;
        const std::unique_ptr<Bitmap> bitmap = Decode(c.id, held);
        ASSERT_EQ(bitmap->GetLastStatus(), gdiplus::Ok) << c.id;
        ASSERT_EQ(bitmap->GetWidth(), UINT(c.width));
        ASSERT_EQ(bitmap->GetHeight(), UINT(c.height));
        Color corner;
        ASSERT_EQ(bitmap->GetPixel(c.width - 1, c.height - 1, &corner), gdiplus::Ok);
        EXPECT_EQ(corner.GetValue(), c.argb(c.width - 1, c.height - 1)) << "straight alpha as decoded";

        HBITMAP made{};
        ASSERT_EQ(bitmap->GetHBITMAP(Color(0, 0, 0, 0), &made), gdiplus::Ok);
        PICTDESC desc;
        desc.picType = PICTYPE_BITMAP;
        desc.bmp.hbitmap = made;
        ComPtr<IDispatch> picture;
        ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IDispatch, 1, picture.PutVoid()), S_OK);
        const std::vector<std::uint32_t> pixels = Pixels(picture.Get(), c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(pixels[y * c.width + x], Premultiplied(c.argb(x, y))) << c.id << " at " << x << "," << y;
        }
    }
}

TEST_F(Images, OpaqueBackgroundShowsThrough)
{
    Held held;
    const std::unique_ptr<Bitmap> bitmap = Decode(201, held);
    HBITMAP made{};
    ASSERT_EQ(bitmap->GetHBITMAP(Color(255, 255, 255, 255), &made), gdiplus::Ok);
    std::uint32_t row[8];
    const HDC dc = CreateCompatibleDC(HDC{});
    BITMAPINFO info{};
    info.bmiHeader = {static_cast<DWORD>(sizeof(BITMAPINFOHEADER)), 8, -8, 1, 32};
    ASSERT_EQ(GetDIBits(dc, made, 0, 1, row, &info, DIB_RGB_COLORS), 1);
    DeleteDC(dc);
    DeleteObject(made);
    // Red, green, half-transparent blue over white, then transparent: white.
    EXPECT_EQ(row[0], 0xFFFF0000u);
    EXPECT_EQ(row[1], 0xFF00FF00u);
    EXPECT_EQ(row[2], 0xFF7F7FFFu);
    EXPECT_EQ(row[3], 0xFFFFFFFFu);
}

TEST_F(Images, CorruptOrMissingImage)
{
    Held held;
    const std::unique_ptr<Bitmap> corrupt = Decode(203, held);
    EXPECT_EQ(corrupt->GetLastStatus(), gdiplus::InvalidParameter);
    EXPECT_EQ(corrupt->GetLastStatus(), gdiplus::Ok) << "the status is read once";
    HBITMAP made{1};
    EXPECT_EQ(corrupt->GetHBITMAP(Color(0, 0, 0, 0), &made), gdiplus::InvalidParameter);
    EXPECT_FALSE(made);

    EXPECT_EQ(Bitmap(nullptr).GetLastStatus(), gdiplus::InvalidParameter);
    gdiplus::GdiplusShutdown(token_);
    Held again;
    EXPECT_EQ(Decode(20003, again)->GetLastStatus(), gdiplus::GdiplusNotInitialized);
    gdiplus::GdiplusStartupInput input;
    input.GdiplusVersion = 2;
    EXPECT_EQ(gdiplus::GdiplusStartup(&token_, &input, nullptr), gdiplus::UnsupportedGdiplusVersion);
    input.GdiplusVersion = 1;
    ASSERT_EQ(gdiplus::GdiplusStartup(&token_, &input, nullptr), gdiplus::Ok);
}

TEST(Stream, OverAGlobalBlock)
{
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(block), "abcd", 4);
    GlobalUnlock(block);
    {
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateStreamOnHGlobal(block, 0, stream.Put()), S_OK);
        char buffer[8] = {};
        ULONG read = 0;
        EXPECT_EQ(stream->Read(buffer, 3, &read), S_OK);
        EXPECT_EQ(std::string(buffer, read), "abc");
        EXPECT_EQ(stream->Read(buffer, 8, &read), S_FALSE);
        EXPECT_EQ(std::string(buffer, read), "d");
        ULARGE_INTEGER at = 0;
        EXPECT_EQ(stream->Seek(-2, STREAM_SEEK_END, &at), S_OK);
        EXPECT_EQ(at, 2u);
        EXPECT_EQ(stream->Write("XYZ", 3, nullptr), S_OK) << "grows the block";
        STATSTG stat;
        EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(stat.cbSize, 5u);
        EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);

        void* held = GlobalLock(block);  // a locked block never moves, so it grows only within its room
        const std::vector<char> large(1 << 20, 'L');
        EXPECT_EQ(stream->Seek(0, STREAM_SEEK_END, nullptr), S_OK);
        EXPECT_EQ(stream->Write(large.data(), static_cast<ULONG>(large.size()), nullptr), STG_E_MEDIUMFULL);
        EXPECT_EQ(std::string(static_cast<char*>(held), 5), "abXYZ");
        GlobalUnlock(block);
    }
    EXPECT_EQ(GlobalSize(block), 5u) << "the block stays its owner's";
    EXPECT_FALSE(GlobalFree(block));

    const std::size_t blocks = GlobalBlockCount();
    {
        ComPtr<IStream> owning;
        ASSERT_EQ(CreateStreamOnHGlobal(HGLOBAL{}, 1, owning.Put()), S_OK);
        EXPECT_EQ(owning->Write("x", 1, nullptr), S_OK);
        EXPECT_EQ(GlobalBlockCount(), blocks + 1);
    }
    EXPECT_EQ(GlobalBlockCount(), blocks) << "an owning stream frees its block";
    ComPtr<IStream> none;
    EXPECT_EQ(CreateStreamOnHGlobal(block, 0, none.Put()), E_INVALIDARG) << "a freed block";
    EXPECT_EQ(CreateStreamOnHGlobal(HGLOBAL{}, 1, nullptr), E_POINTER);
}

}  // namespace
