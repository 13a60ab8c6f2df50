#include "ButtonFace.h"

#include <cstring>
#include <vector>

#include "ClipBack.h"
#include "GdiScope.h"
#include "GlobalBlock.h"
#include "LastError.h"
#include "qbwin/clipboard.h"

using namespace qbwin;

namespace {

constexpr SIZE_T kMaskHeaderBytes = sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD);
// The mask block runs 12 zero bytes past its bits, as toolbar masks always have.
constexpr SIZE_T kMaskSpareBytes = 12;

// The header and colour table of a DIB of this many bits per pixel.
SIZE_T InfoBytes(WORD bitCount)
{
    const SIZE_T colours = bitCount <= 8 ? SIZE_T{1} << bitCount : 0;
    return sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
}

// Hands the block to the clipboard, or frees it when the clipboard refuses it.
HRESULT SetClipboardBlock(UINT format, HGLOBAL block)
{
    if (SetClipboardData(format, block))
        return S_OK;
    const HRESULT hr = LastErrorResult();
    GlobalFree(block);
    return hr;
}

// Paints the monochrome mask: 1 (white) where the face has the colour of its top-left
// pixel, 0 elsewhere, as the copy from colour to monochrome turns the background colour.
HRESULT PaintMask(HBITMAP face, const BITMAP& size, HBITMAP mask)
{
    const CBitmapDc faceDc(face), maskDc(mask);
    if (!faceDc || !maskDc)
        return LastErrorResult();
    SetBkColor(faceDc.Get(), GetPixel(faceDc.Get(), 0, 0));
    SetTextColor(faceDc.Get(), RGB(255, 255, 255));
    if (!BitBlt(maskDc.Get(), 0, 0, size.bmWidth, size.bmHeight, faceDc.Get(), 0, 0, SRCCOPY))
        return LastErrorResult();
    return S_OK;
}

// The mask as "Toolbar Button Mask" lays it out: header, two-entry colour table, bits.
HRESULT MaskBlock(HBITMAP mask, HGLOBAL& out)
{
    const CScreenDc dc;
    if (!dc)
        return LastErrorResult();
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    if (!GetDIBits(dc.Get(), mask, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS))
        return LastErrorResult();
    const HGLOBAL block = GlobalAlloc(GHND | GMEM_SHARE, header.biSizeImage + kMaskHeaderBytes + kMaskSpareBytes);
    if (!block)
        return LastErrorResult();
    HRESULT hr = S_OK;
    {
        const CGlobalLock bytes(block);
        auto* info = static_cast<BITMAPINFO*>(bytes.Get());
        if (!info) {
            hr = LastErrorResult();
        } else {
            info->bmiHeader = header;
            const auto lines = static_cast<UINT>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
            if (GetDIBits(dc.Get(), mask, 0, lines, static_cast<BYTE*>(bytes.Get()) + kMaskHeaderBytes, info,
                          DIB_RGB_COLORS) != static_cast<int>(lines))
                hr = LastErrorResult();
        }
    }
    if (FAILED(hr)) {
        GlobalFree(block);
        return hr;
    }
    out = block;
    return S_OK;
}

}  // namespace

HRESULT DDBToDIB(HBITMAP bitmap, DWORD compression, HGLOBAL& out)
{
    out = HGLOBAL{};
    BITMAP size;
    if (!GetObject(bitmap, sizeof size, &size))
        return LastErrorResult();
    const CScreenDc dc;
    if (!dc)
        return LastErrorResult();

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = size.bmWidth;
    header.biHeight = size.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(size.bmPlanes * size.bmBitsPixel);
    header.biCompression = compression;
    const SIZE_T infoBytes = InfoBytes(header.biBitCount);

    // The driver fills in the header (and the colour table) first, the bits then follow.
    std::vector<BYTE> info(infoBytes);
    std::memcpy(info.data(), &header, sizeof header);
    auto* asInfo = reinterpret_cast<BITMAPINFO*>(info.data());
    if (!GetDIBits(dc.Get(), bitmap, 0, static_cast<UINT>(size.bmHeight), nullptr, asInfo, DIB_RGB_COLORS))
        return LastErrorResult();
    BITMAPINFOHEADER& filled = asInfo->bmiHeader;
    if (filled.biSizeImage == 0) {
        filled.biSizeImage = ((filled.biBitCount * filled.biWidth + 31) & ~31) / 8 * size.bmHeight;
        if (compression != BI_RGB)
            filled.biSizeImage = filled.biSizeImage * 3 / 2;
    }

    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, infoBytes + filled.biSizeImage);
    if (!block)
        return LastErrorResult();
    HRESULT hr = S_OK;
    {
        const CGlobalLock bytes(block);
        if (!bytes.Get()) {
            hr = LastErrorResult();
        } else {
            std::memcpy(bytes.Get(), info.data(), infoBytes);
            if (!GetDIBits(dc.Get(), bitmap, 0, static_cast<UINT>(size.bmHeight),
                           static_cast<BYTE*>(bytes.Get()) + infoBytes, static_cast<BITMAPINFO*>(bytes.Get()),
                           DIB_RGB_COLORS))
                hr = LastErrorResult();
        }
    }
    if (FAILED(hr)) {
        GlobalFree(block);
        return hr;
    }
    out = block;
    return S_OK;
}

HRESULT CopyButtonFaceToClipboard(HBITMAP face)
{
    BITMAP size;
    if (!GetObject(face, sizeof size, &size))
        return LastErrorResult();
    const CScopedBitmap mask(CreateBitmap(size.bmWidth, size.bmHeight, 1, 1, nullptr));
    if (!mask)
        return LastErrorResult();
    if (const HRESULT hr = PaintMask(face, size, mask.Get()); FAILED(hr))
        return hr;

    const CClipboardOpen clipboard;
    if (!clipboard || !EmptyClipboard())
        return LastErrorResult();
    HGLOBAL dib;
    if (const HRESULT hr = DDBToDIB(face, BI_RGB, dib); FAILED(hr))
        return hr;
    if (const HRESULT hr = SetClipboardBlock(CF_DIB, dib); FAILED(hr))
        return hr;

    const UINT faceFormat = RegisterClipboardFormat("Toolbar Button Face");
    const UINT maskFormat = RegisterClipboardFormat("Toolbar Button Mask");
    if (!faceFormat || !maskFormat)
        return LastErrorResult();
    const HGLOBAL faceCopy = CopyGlobalBlock(HGLOBAL(GetClipboardData(CF_DIB)));
    if (!faceCopy)
        return LastErrorResult();
    if (const HRESULT hr = SetClipboardBlock(faceFormat, faceCopy); FAILED(hr))
        return hr;
    HGLOBAL maskBlock;
    if (const HRESULT hr = MaskBlock(mask.Get(), maskBlock); FAILED(hr))
        return hr;
    return SetClipboardBlock(maskFormat, maskBlock);
}
