// Device-independent bitmaps: reading a bitmap's rows out (GetDIBits) and in (SetDIBits).
#include <algorithm>
#include <cstring>

#include "gdi_state.h"

namespace qbwin {

using namespace detail;

namespace {

constexpr DWORD kMaskRed = 0x00FF0000;
constexpr DWORD kMaskGreen = 0x0000FF00;
constexpr DWORD kMaskBlue = 0x000000FF;

constexpr std::size_t DibStride(int width, int bitsPerPixel)
{
    return (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

bool Writable(int bitsPerPixel) { return bitsPerPixel == 1 || bitsPerPixel == 24 || bitsPerPixel == 32; }

// The DIB row that holds the bitmap's row y.
int DibRowOf(int y, int height, bool topDown) { return topDown ? y : height - 1 - y; }

void WritePixel(BYTE* row, int x, int bitsPerPixel, COLORREF color, std::uint32_t alpha)
{
    switch (bitsPerPixel) {
    case 1:
        if (MonoOf(color))
            row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        else
            row[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
        break;
    case 24:
        row[x * 3] = static_cast<BYTE>(GetBValue(color));
        row[x * 3 + 1] = static_cast<BYTE>(GetGValue(color));
        row[x * 3 + 2] = static_cast<BYTE>(GetRValue(color));
        break;
    default: {
        const std::uint32_t pixel = PixelOf(color) | alpha << 24;
        std::memcpy(row + x * 4, &pixel, 4);
        break;
    }
    }
}

// A DIB pixel's colour and alpha (alpha only for 32 bits per pixel).
COLORREF ReadPixel(const BYTE* row, int x, const DibFormat& format, std::uint32_t& alpha)
{
    alpha = 0;
    std::size_t index = 0;
    switch (format.bitsPerPixel) {
    case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    case 4: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF; break;
    case 8: index = row[x]; break;
    case 24: return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    default: {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + x * 4, 4);
        alpha = pixel >> 24;
        return ColorOf(pixel);
    }
    }
    if (index >= format.colors.size())
        return RGB(0, 0, 0);
    const RGBQUAD& entry = format.colors[index];
    return RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
}

RGBQUAD* ColorTable(BITMAPINFO* info)
{
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + info->bmiHeader.biSize);
}

}  // namespace

bool detail::ReadDibFormat(const BITMAPINFOHEADER& header, const BYTE* table, std::size_t tableBytes,
                           DibFormat& format)
{
    const int bits = header.biBitCount;
    const bool known = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
    const bool compressionOk = header.biCompression == BI_RGB || (header.biCompression == BI_BITFIELDS && bits == 32);
    if (header.biSize < sizeof(BITMAPINFOHEADER) || !known || !compressionOk || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biPlanes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    format.width = header.biWidth;
    format.topDown = header.biHeight < 0;
    format.height = format.topDown ? -header.biHeight : header.biHeight;
    format.bitsPerPixel = bits;
    format.stride = DibStride(format.width, bits);
    format.colors.clear();
    if (header.biCompression == BI_BITFIELDS) {
        // The three masks follow a 40-byte header, or sit inside a longer one.
        DWORD masks[3];
        const BYTE* at = header.biSize == sizeof(BITMAPINFOHEADER) ? table : table - header.biSize + 40;
        if (header.biSize == sizeof(BITMAPINFOHEADER) && tableBytes < sizeof masks) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        std::memcpy(masks, at, sizeof masks);
        if (masks[0] != kMaskRed || masks[1] != kMaskGreen || masks[2] != kMaskBlue) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        return true;
    }
    std::size_t entries = header.biClrUsed ? header.biClrUsed : (bits <= 8 ? std::size_t{1} << bits : 0);
    if (bits <= 8)
        entries = std::min(entries, std::size_t{1} << bits);
    if (entries * sizeof(RGBQUAD) > tableBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    format.colors.resize(entries);
    if (entries > 0)
        std::memcpy(format.colors.data(), table, entries * sizeof(RGBQUAD));
    return true;
}

std::size_t detail::DibHeaderBytes(const BITMAPINFOHEADER& header, const DibFormat& format)
{
    const std::size_t masks =
        header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER) ? 3 * sizeof(DWORD) : 0;
    return header.biSize + masks + format.colors.size() * sizeof(RGBQUAD);
}

void detail::StoreDibRows(BitmapObject& bitmap, const DibFormat& format, const BYTE* bits, int first, int count)
{
    for (int dibRow = first; dibRow < first + count; ++dibRow) {
        const int y = DibRowOf(dibRow, format.height, format.topDown);
        if (y < 0 || y >= bitmap.height)
            continue;
        const BYTE* row = bits + format.stride * (dibRow - first);
        for (int x = 0; x < std::min(format.width, bitmap.width); ++x) {
            std::uint32_t alpha = 0;
            const COLORREF color = ReadPixel(row, x, format, alpha);
            bitmap.At(x, y) = StoredPixel(bitmap, color, alpha);
        }
    }
}

int GetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    if (!FindDc(dc))
        return 0;
    const BitmapObject* bitmap = FindBitmap(handle);
    if (!bitmap)
        return 0;
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& header = info->bmiHeader;
    const bool headerOnly = !bits && header.biBitCount == 0;
    const int bitCount = headerOnly ? bitmap->bitsPerPixel : header.biBitCount;
    if (!Writable(bitCount) || (!headerOnly && header.biCompression != BI_RGB)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool topDown = !headerOnly && header.biHeight < 0;
    header.biWidth = bitmap->width;
    header.biHeight = topDown ? -bitmap->height : bitmap->height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(DibStride(bitmap->width, bitCount) * bitmap->height);
    if (headerOnly) {
        header.biClrUsed = 0;
        header.biClrImportant = 0;
        return bitmap->height;
    }
    if (bitCount == 1) {
        RGBQUAD* table = ColorTable(info);
        table[0] = RGBQUAD{0, 0, 0, 0};
        table[1] = RGBQUAD{255, 255, 255, 0};
    }
    if (!bits)
        return bitmap->height;
    if (start >= static_cast<UINT>(bitmap->height))
        return 0;
    const int first = static_cast<int>(start);
    const int count = static_cast<int>(std::min<UINT>(lines, bitmap->height - start));
    const std::size_t stride = DibStride(bitmap->width, bitCount);
    auto* out = static_cast<BYTE*>(bits);
    std::memset(out, 0, stride * count);
    for (int dibRow = first; dibRow < first + count; ++dibRow) {
        const int y = DibRowOf(dibRow, bitmap->height, topDown);
        BYTE* row = out + stride * (dibRow - first);
        for (int x = 0; x < bitmap->width; ++x) {
            const std::uint32_t pixel = bitmap->pixels[static_cast<std::size_t>(y) * bitmap->width + x];
            const std::uint32_t alpha = bitmap->bitsPerPixel == 32 ? pixel >> 24 : 0;
            WritePixel(row, x, bitCount, ColorAt(*bitmap, pixel), alpha);
        }
    }
    return count;
}

int SetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    if (dc && !FindDc(dc))
        return 0;
    BitmapObject* bitmap = FindBitmap(handle);
    if (!bitmap)
        return 0;
    if (!info || !bits || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DibFormat format;
    const auto* table = reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize;
    // The caller vouches for a colour table of the size its header names.
    if (!ReadDibFormat(info->bmiHeader, table, std::size_t{256 + 3} * sizeof(RGBQUAD), format))
        return 0;
    if (start >= static_cast<UINT>(format.height))
        return 0;
    const int count = static_cast<int>(std::min<UINT>(lines, format.height - start));
    StoreDibRows(*bitmap, format, static_cast<const BYTE*>(bits), static_cast<int>(start), count);
    return count;
}

}  // namespace qbwin
