#include "host/office/button_face.h"

#include <cstdint>
#include <cstring>

#include "qbwin/com_ptr.h"
#include "qbwin/global_memory.h"
#include "qbwin/picture.h"

namespace qbhost {

using namespace qbwin;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A negative height is a top-down bitmap.
std::int64_t RowsOf(const BITMAPINFOHEADER& header)
{
    return header.biHeight < 0 ? -static_cast<std::int64_t>(header.biHeight) : header.biHeight;
}

// Every pixel of the bitmap, read as a 32-bit top-down DIB.
std::optional<ButtonFace> FaceOfBitmap(HBITMAP bitmap)
{
    BITMAP size;
    if (!GetObject(bitmap, sizeof size, &size) || size.bmWidth <= 0 || size.bmHeight <= 0)
        return std::nullopt;
    const HDC dc = CreateCompatibleDC(HDC{});
    if (!dc)
        return std::nullopt;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.bmWidth;
    info.bmiHeader.biHeight = -size.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(size.bmWidth) * size.bmHeight);
    const int lines =
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(size.bmHeight), bits.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines != size.bmHeight)
        return std::nullopt;
    ButtonFace face;
    face.width = size.bmWidth;
    face.height = size.bmHeight;
    for (const std::uint32_t bgra : bits)
        face.pixels.push_back(RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF));
    return face;
}

// Faces are small; anything larger is no face (and would overflow the sums below).
constexpr std::int64_t kLargestSide = 0x7FFF;

// The bytes a packed DIB needs for its header, colour table and bits, and where its bits
// start; 0 for a header GDI does not read.
std::size_t PackedDibBytes(const BITMAPINFOHEADER& header, std::size_t& bitsOffset)
{
    const WORD depth = header.biBitCount;
    const std::int64_t rows = RowsOf(header);
    if (header.biSize < sizeof header || header.biWidth <= 0 || header.biWidth > kLargestSide || rows == 0 ||
        rows > kLargestSide || header.biPlanes != 1 || header.biCompression != BI_RGB ||
        (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) ||
        header.biClrUsed > (depth <= 8 ? 1u << depth : 0u))
        return 0;
    const std::size_t colours = depth <= 8 ? (header.biClrUsed ? header.biClrUsed : std::size_t{1} << depth) : 0;
    const std::size_t stride = (static_cast<std::size_t>(header.biWidth) * depth + 31) / 32 * 4;
    bitsOffset = header.biSize + colours * sizeof(RGBQUAD);
    return bitsOffset + stride * static_cast<std::size_t>(rows);
}

}  // namespace

std::optional<ButtonFace> FaceOfPackedDib(HGLOBAL block)
{
    const SIZE_T size = GlobalSize(block);
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
    if (!bytes)
        return std::nullopt;
    std::optional<ButtonFace> face;
    BITMAPINFOHEADER header;
    std::size_t bitsOffset = 0;
    if (size >= sizeof header) {
        std::memcpy(&header, bytes, sizeof header);
        const std::size_t needed = PackedDibBytes(header, bitsOffset);
        const auto rows = static_cast<LONG>(RowsOf(header));
        if (needed && needed <= size) {
            const HBITMAP bitmap = CreateBitmap(header.biWidth, rows, 1, 32, nullptr);
            if (bitmap &&
                SetDIBits(HDC{}, bitmap, 0, static_cast<UINT>(rows), bytes + bitsOffset,
                          reinterpret_cast<const BITMAPINFO*>(bytes), DIB_RGB_COLORS) == rows)
                face = FaceOfBitmap(bitmap);
            if (bitmap)
                DeleteObject(bitmap);
        }
    }
    GlobalUnlock(block);
    return face;
}

std::optional<ButtonFace> FaceOfPicture(const VARIANT& picture)
{
    if (picture.vt != VT_DISPATCH || !picture.pdispVal)
        return std::nullopt;
    ComPtr<IPicture> pictureObject;
    if (FAILED(picture.pdispVal->QueryInterface(IID_IPicture, pictureObject.PutVoid())))
        return std::nullopt;
    SHORT type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    if (FAILED(pictureObject->get_Type(&type)) || type != PICTYPE_BITMAP ||
        FAILED(pictureObject->get_Handle(&handle)))
        return std::nullopt;
    return FaceOfBitmap(HBITMAP(handle));
}

bool ApplyMask(ButtonFace& face, const ButtonFace& mask)
{
    if (mask.width != face.width || mask.height != face.height)
        return false;
    face.transparent.clear();
    for (const COLORREF pixel : mask.pixels)
        face.transparent.push_back(pixel == kWhite);
    return true;
}

}  // namespace qbhost
