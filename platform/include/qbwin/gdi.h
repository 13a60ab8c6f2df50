// GDI, headless: device contexts, bitmaps, device-independent bitmaps, block transfers,
// palettes, system colours and enhanced metafiles. Nothing reaches a real display.
//
// Model. The display is true colour: 32 bits per pixel, kScreenWidth x kScreenHeight, 96
// dots per inch, MM_TEXT only. A bitmap holds 1 (monochrome), 24 or 32 bits per pixel;
// a device-dependent bitmap is made at the display's 32 bits unless it is monochrome.
// GetDC(null) draws on the screen's surface and GetDC(window) on the window's own surface
// (made at first use, white, the screen's size, gone with the window), so what a window
// painted can be read back with GetPixel. A memory DC starts with a 1 x 1 monochrome bitmap
// selected, so CreateCompatibleBitmap on it makes a monochrome bitmap, as on the platform.
// A bitmap is selected into at most one DC at a time and cannot be deleted while selected.
//
// Colour conversion in BitBlt follows the platform: from colour to monochrome, a source pixel
// of the source DC's background colour becomes 1 (white) and every other 0 (black); from
// monochrome to colour, 1 becomes the destination DC's background colour and 0 its text
// colour. Raster operations then combine the bits of source and destination pixels.
//
// Every object is named by a checked handle (qbwin/handles.h): a stale handle gives
// ERROR_INVALID_HANDLE. UI thread only.
#pragma once

#include <cstdint>

#include "qbwin/errors.h"
#include "qbwin/handles.h"
#include "qbwin/window.h"

namespace qbwin {

using COLORREF = DWORD;  // 0x00BBGGRR

constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b)
{
    return (r & 0xFFu) | (g & 0xFFu) << 8 | (b & 0xFFu) << 16;
}
constexpr unsigned GetRValue(COLORREF c) { return c & 0xFFu; }
constexpr unsigned GetGValue(COLORREF c) { return (c >> 8) & 0xFFu; }
constexpr unsigned GetBValue(COLORREF c) { return (c >> 16) & 0xFFu; }

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;
inline constexpr int kScreenBitsPerPixel = 32;
inline constexpr int kScreenDpi = 96;

// What GetObject answers for a bitmap; bmWidthBytes is a row rounded up to 16 bits.
struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 0;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;
};

// The 40-byte header of a device-independent bitmap, laid out as stored.
#pragma pack(push, 2)
struct BITMAPINFOHEADER {
    DWORD biSize = 0;
    LONG biWidth = 0;
    LONG biHeight = 0;  // positive: bottom-up rows; negative: top-down
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

// The header and its colour table, which runs on past the one entry declared here: callers
// allocate room for as many entries as the bit count needs.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;

// Raster operations of BitBlt. Those that take a pattern (a brush) are not provided.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// Object types (GetObjectType).
inline constexpr DWORD OBJ_PAL = 5;
inline constexpr DWORD OBJ_DC = 3;
inline constexpr DWORD OBJ_BITMAP = 7;
inline constexpr DWORD OBJ_MEMDC = 10;
inline constexpr DWORD OBJ_ENHMETAFILE = 13;

inline constexpr int MM_TEXT = 1;

// GetDeviceCaps indices.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

inline constexpr int DEFAULT_PALETTE = 15;

// System colours.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_3DFACE = 15;
inline constexpr int COLOR_3DSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_3DHILIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_BTNFACE = COLOR_3DFACE;
inline constexpr int COLOR_BTNSHADOW = COLOR_3DSHADOW;
inline constexpr int COLOR_BTNHIGHLIGHT = COLOR_3DHILIGHT;

// Device contexts. CreateCompatibleDC(null) is compatible with the screen. A DC from
// GetDC goes back with ReleaseDC (1, or 0 for a stale one), a memory DC with DeleteDC;
// each refuses the other kind (ERROR_INVALID_HANDLE).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// Painting, from a WM_PAINT handler: BeginPaint takes the window's DC, sends WM_ERASEBKGND
// with it when the background is due for erasing (fErase: the window left it undone) and
// validates the window; EndPaint gives the DC back. A window that appears, or is
// invalidated, is due for both.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase = 0;
    RECT rcPaint;
};
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// A bitmap goes only into a memory DC (ERROR_INVALID_PARAMETER otherwise, or when it is
// selected into another DC); the answer is the object it replaced, null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// TRUE for a stock object (nothing happens); FALSE for a stale handle, or for a bitmap
// still selected into a DC (ERROR_INVALID_PARAMETER).
BOOL DeleteObject(HGDIOBJ object);
DWORD GetObjectType(HANDLE object);
// For a bitmap: a BITMAP into out (size at least sizeof(BITMAP)) and its size; with a null
// out, the size needed. 0 on failure.
int GetObject(HGDIOBJ object, int size, void* out);

// The previous colour; CLR_INVALID for a stale DC.
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
// Only MM_TEXT: another mode gives 0 (ERROR_NOT_SUPPORTED).
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL DPtoLP(HDC dc, POINT* points, int count);
BOOL LPtoDP(HDC dc, POINT* points, int count);
int GetDeviceCaps(HDC dc, int index);

// Bitmaps of 1, 24 or 32 bits per pixel and one plane (ERROR_INVALID_PARAMETER otherwise);
// bits, when given, are rows top-down in the device format (each row rounded up to 16 bits,
// 32-bit pixels as blue, green, red, alpha; monochrome rows a bit per pixel, 1 white).
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// Of the bitmap selected into the DC: monochrome for a memory DC holding its first bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// Rows of the bitmap as a device-independent bitmap of 1, 24 or 32 bits per pixel, BI_RGB,
// DIB_RGB_COLORS only (ERROR_INVALID_PARAMETER otherwise). The header's width and height
// become the bitmap's (the sign of the height, the row order, is kept).
//  - bits null, biBitCount 0: the header only, at the bitmap's own bit count, with
//    biSizeImage; no colour table. Nonzero on success.
//  - bits null, biBitCount set: biSizeImage and, for 1 bit per pixel, the two-entry colour
//    table (black, white). Nonzero on success.
//  - bits given: scan lines start .. start + lines - 1 (counted from the bottom for a
//    bottom-up bitmap) into bits, plus the same header fields; the number of lines copied.
// Colour pixels become monochrome by brightness (the nearer of black and white).
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
// Scan lines of a device-independent bitmap (1, 4, 8, 24 or 32 bits per pixel, BI_RGB, or
// BI_BITFIELDS with the standard 32-bit masks) into the bitmap; the number of lines set.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);

// CLR_INVALID outside the selected bitmap. SetPixel answers the colour set (for a
// monochrome bitmap black or white, whichever is nearer), CLR_INVALID on failure.
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// Clipped to both bitmaps. A raster operation without a source takes a null source DC.
// FALSE with ERROR_INVALID_PARAMETER for an operation that is not provided.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);

// The colours of a recent release of the platform's default scheme (3-D face 240, 240, 240;
// shadow 160, 160, 160; light 227, 227, 227), so that a classic grey is not a system colour.
// SetSysColors changes them for the whole process.
COLORREF GetSysColor(int index);
BOOL SetSysColors(int count, const int* indices, const COLORREF* colors);

// The default palette is the only palette; on a true-colour display realising maps nothing.
HGDIOBJ GetStockObject(int index);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);

// Enhanced metafiles are opaque blocks of bytes here: they are kept, copied and handed back,
// never played. CopyEnhMetaFile to a file is not provided (ERROR_NOT_SUPPORTED).
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// The bytes into data (size at least the metafile's); with null data, the size. 0 on failure.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data);
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const char* file);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);

// Live bitmaps, palettes, DCs and metafiles that are not stock objects or window surfaces,
// for tests that prove nothing leaked.
std::size_t GdiObjectCount();

}  // namespace qbwin
