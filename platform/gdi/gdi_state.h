// The GDI objects, shared by the gdi module's files.
//
// Pixels are kept top-down, one 32-bit value each: for a colour bitmap the device's bits
// (0xAARRGGBB, what a 32-bit DIB holds as blue, green, red, alpha; 24-bit bitmaps keep the
// top byte 0), for a monochrome one 0 (black) or 1 (white).
#pragma once

#include <cstdint>
#include <vector>

#include "object_table.h"
#include "qbwin/gdi.h"

namespace qbwin::detail {

struct BitmapObject {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;  // 1, 24 or 32
    std::vector<std::uint32_t> pixels;
    HDC selectedInto{};
    bool stock = false;    // the first bitmap of every memory DC
    bool surface = false;  // the screen's or a window's

    bool Monochrome() const { return bitsPerPixel == 1; }
    std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

enum class DcKind { Memory, Screen, Window };

struct DcObject {
    DcKind kind = DcKind::Memory;
    HWND window{};
    HBITMAP bitmap;  // selected (memory DC) or the surface drawn on
    HPALETTE palette;
    COLORREF background = RGB(255, 255, 255);
    COLORREF text = RGB(0, 0, 0);
    int mapMode = MM_TEXT;
};

struct PaletteObject {};
struct MetafileObject {
    std::vector<BYTE> bytes;
};

ObjectTable<BitmapObject>& Bitmaps();
ObjectTable<DcObject>& Dcs();
ObjectTable<PaletteObject>& Palettes();
ObjectTable<MetafileObject>& Metafiles();

// Null (ERROR_INVALID_HANDLE set) for a stale handle.
BitmapObject* FindBitmap(HBITMAP bitmap);
DcObject* FindDc(HDC dc);
// The bitmap a DC draws on; null for a stale DC.
BitmapObject* SurfaceOf(HDC dc);

// A new bitmap of the size and depth, every pixel 0; null (ERROR_NOT_ENOUGH_MEMORY) when
// none can be made.
HBITMAP NewBitmap(int width, int height, int bitsPerPixel);

// Between COLORREF and a colour bitmap's pixel.
constexpr std::uint32_t PixelOf(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }
constexpr COLORREF ColorOf(std::uint32_t pixel) { return RGB(pixel >> 16, pixel >> 8, pixel); }
// The nearer of black (0) and white (1).
constexpr std::uint32_t MonoOf(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) >= 3 * 128 ? 1 : 0; }
// What a pixel reads as, for GetPixel and DIBs.
inline COLORREF ColorAt(const BitmapObject& bitmap, std::uint32_t pixel)
{
    if (bitmap.Monochrome())
        return pixel ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return ColorOf(pixel);
}
// A colour (with the alpha of a 32-bit source) as the bitmap stores it.
inline std::uint32_t StoredPixel(const BitmapObject& bitmap, COLORREF color, std::uint32_t alpha = 0)
{
    if (bitmap.Monochrome())
        return MonoOf(color);
    return PixelOf(color) | (bitmap.bitsPerPixel == 32 ? alpha << 24 : 0);
}

}  // namespace qbwin::detail

namespace qbwin::detail {

// The layout of a device-independent bitmap that can be read: its header, the colour table
// (with the 3-D greys already remapped when asked), and how its rows lie.
struct DibFormat {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    std::vector<RGBQUAD> colors;
    std::size_t stride = 0;

    std::size_t ImageSize() const { return stride * height; }
};

// From the header and what follows it (the colour table, `tableBytes` of it available);
// false with ERROR_INVALID_PARAMETER for a layout that is not provided.
bool ReadDibFormat(const BITMAPINFOHEADER& header, const BYTE* table, std::size_t tableBytes, DibFormat& format);
// The size of the header and colour table in front of the bits.
std::size_t DibHeaderBytes(const BITMAPINFOHEADER& header, const DibFormat& format);
// Rows first .. first + count - 1 (counted as the DIB stores them) from bits into the bitmap.
void StoreDibRows(BitmapObject& bitmap, const DibFormat& format, const BYTE* bits, int first, int count);

}  // namespace qbwin::detail
