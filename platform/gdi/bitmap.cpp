// Device-dependent bitmaps, single pixels and block transfers.
#include <cstring>

#include "gdi_state.h"

namespace qbwin {

using namespace detail;

namespace {

// How a raster operation combines a source pixel's bits with the destination's.
struct RasterOp {
    DWORD code;
    bool usesSource;
    std::uint32_t (*combine)(std::uint32_t s, std::uint32_t d);
};

constexpr RasterOp kRasterOps[] = {
    {SRCCOPY, true, [](std::uint32_t s, std::uint32_t) { return s; }},
    {SRCPAINT, true, [](std::uint32_t s, std::uint32_t d) { return s | d; }},
    {SRCAND, true, [](std::uint32_t s, std::uint32_t d) { return s & d; }},
    {SRCINVERT, true, [](std::uint32_t s, std::uint32_t d) { return s ^ d; }},
    {SRCERASE, true, [](std::uint32_t s, std::uint32_t d) { return s & ~d; }},
    {NOTSRCCOPY, true, [](std::uint32_t s, std::uint32_t) { return ~s; }},
    {NOTSRCERASE, true, [](std::uint32_t s, std::uint32_t d) { return ~(s | d); }},
    {MERGEPAINT, true, [](std::uint32_t s, std::uint32_t d) { return ~s | d; }},
    {DSTINVERT, false, [](std::uint32_t, std::uint32_t d) { return ~d; }},
    {BLACKNESS, false, [](std::uint32_t, std::uint32_t) { return std::uint32_t{0}; }},
    {WHITENESS, false, [](std::uint32_t, std::uint32_t) { return ~std::uint32_t{0}; }},
};

const RasterOp* FindRasterOp(DWORD code)
{
    for (const RasterOp& op : kRasterOps) {
        if (op.code == code)
            return &op;
    }
    return nullptr;
}

// The bits a pixel may hold in the bitmap.
std::uint32_t PixelMask(const BitmapObject& bitmap)
{
    switch (bitmap.bitsPerPixel) {
    case 1: return 1;
    case 24: return 0x00FFFFFF;
    default: return 0xFFFFFFFF;
    }
}

// A source pixel in the destination's format, by the platform's conversion rules.
std::uint32_t Convert(std::uint32_t pixel, const BitmapObject& from, const DcObject& fromDc, const BitmapObject& to,
                      const DcObject& toDc)
{
    if (from.Monochrome() == to.Monochrome())
        return pixel;
    if (to.Monochrome())
        return ColorOf(pixel) == fromDc.background ? 1 : 0;
    return PixelOf(pixel ? toDc.background : toDc.text);
}

// Each row of `bits` holds `stride` bytes of pixels in the device format.
void ReadDeviceRows(BitmapObject& bitmap, const BYTE* bits)
{
    const std::size_t stride = (static_cast<std::size_t>(bitmap.width) * bitmap.bitsPerPixel + 15) / 16 * 2;
    for (int y = 0; y < bitmap.height; ++y) {
        const BYTE* row = bits + stride * y;
        for (int x = 0; x < bitmap.width; ++x) {
            std::uint32_t& pixel = bitmap.At(x, y);
            switch (bitmap.bitsPerPixel) {
            case 1: pixel = (row[x / 8] >> (7 - x % 8)) & 1; break;
            case 24: pixel = row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16; break;
            default: std::memcpy(&pixel, row + x * 4, 4); break;
            }
        }
    }
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (width <= 0 || height <= 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    const HBITMAP made = NewBitmap(width, height, static_cast<int>(bitsPerPixel));
    if (made && bits)
        ReadDeviceRows(*Bitmaps().Find(made.value), static_cast<const BYTE*>(bits));
    return made;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    const BitmapObject* surface = SurfaceOf(dc);
    if (!surface)
        return {};
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    return NewBitmap(width, height, surface->Monochrome() ? 1 : kScreenBitsPerPixel);
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    BitmapObject* surface = SurfaceOf(dc);
    if (!surface || !surface->Contains(x, y))
        return CLR_INVALID;
    return ColorAt(*surface, surface->At(x, y));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    BitmapObject* surface = SurfaceOf(dc);
    if (!surface || !surface->Contains(x, y))
        return CLR_INVALID;
    surface->At(x, y) = StoredPixel(*surface, color);
    return ColorAt(*surface, surface->At(x, y));
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    const RasterOp* op = FindRasterOp(rop);
    if (!op) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DcObject* destDc = FindDc(dest);
    BitmapObject* to = SurfaceOf(dest);
    if (!to)
        return 0;
    const DcObject* sourceDc = nullptr;
    BitmapObject* from = nullptr;
    if (op->usesSource) {
        sourceDc = FindDc(source);
        from = SurfaceOf(source);
        if (!from)
            return 0;
    }
    // Read the whole source block first, so that a block moved within one bitmap is not read
    // after it was written.
    std::vector<std::uint32_t> block(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0));
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            if (from && from->Contains(sourceX + col, sourceY + row))
                block[static_cast<std::size_t>(row) * width + col] =
                    Convert(from->At(sourceX + col, sourceY + row), *from, *sourceDc, *to, *destDc);
        }
    }
    const std::uint32_t mask = PixelMask(*to);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const bool inSource = !from || from->Contains(sourceX + col, sourceY + row);
            if (!inSource || !to->Contains(x + col, y + row))
                continue;
            std::uint32_t& pixel = to->At(x + col, y + row);
            pixel = op->combine(block[static_cast<std::size_t>(row) * width + col], pixel) & mask;
        }
    }
    return 1;
}

}  // namespace qbwin
