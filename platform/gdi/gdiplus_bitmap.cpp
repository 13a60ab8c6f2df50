// Bitmaps decoded from streams, and GDI bitmaps made of them.
#include "qbwin/gdiplus.h"

#include <new>

#include "../png/png_decode.h"

namespace qbwin::gdiplus {

namespace {

int g_starts = 0;
ULONG_PTR g_nextToken = 1;

// The rest of the stream from where it stands; false when a read fails.
bool ReadAll(IStream* stream, std::vector<std::uint8_t>& bytes)
{
    std::uint8_t chunk[16384];
    for (;;) {
        ULONG read = 0;
        if (FAILED(stream->Read(chunk, sizeof chunk, &read)))
            return false;
        bytes.insert(bytes.end(), chunk, chunk + read);
        if (read < sizeof chunk)
            return true;
    }
}

// One channel of the image over the background, both premultiplied: s*a + b*ab*(1-a).
std::uint32_t Over(std::uint32_t image, std::uint32_t background, int shift)
{
    const std::uint32_t alpha = image >> 24;
    const std::uint32_t backgroundAlpha = background >> 24;
    const std::uint32_t s = shift == 24 ? 255 : (image >> shift) & 0xFF;
    const std::uint32_t b = shift == 24 ? 255 : (background >> shift) & 0xFF;
    const std::uint32_t mixed = s * alpha * 255 + b * backgroundAlpha * (255 - alpha);
    return ((mixed + 255 * 255 / 2) / (255 * 255)) << shift;
}

std::uint32_t Composite(std::uint32_t image, std::uint32_t background)
{
    return Over(image, background, 0) | Over(image, background, 8) | Over(image, background, 16) |
           Over(image, background, 24);
}

}  // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*)
{
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion != 1)
        return UnsupportedGdiplusVersion;
    ++g_starts;
    *token = g_nextToken++;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR token)
{
    if (token != 0 && g_starts > 0)
        --g_starts;
}

Bitmap::Bitmap(IStream* stream)
{
    if (g_starts == 0) {
        lastStatus_ = GdiplusNotInitialized;
        return;
    }
    std::vector<std::uint8_t> bytes;
    png::Image image;
    if (!stream) {
        lastStatus_ = InvalidParameter;
        return;
    }
    try {
        if (!ReadAll(stream, bytes)) {
            lastStatus_ = Win32Error;
            return;
        }
    } catch (const std::bad_alloc&) {
        lastStatus_ = OutOfMemory;
        return;
    }
    switch (png::Decode(bytes.data(), bytes.size(), image)) {
    case png::DecodeResult::Ok: break;
    case png::DecodeResult::OutOfMemory: lastStatus_ = OutOfMemory; return;
    default: lastStatus_ = InvalidParameter; return;
    }
    width_ = image.width;
    height_ = image.height;
    pixels_ = std::move(image.pixels);
}

Status Bitmap::Fail(Status status) const
{
    lastStatus_ = status;
    return status;
}

Status Bitmap::GetLastStatus() const
{
    const Status last = lastStatus_;
    lastStatus_ = Ok;
    return last;
}

Status Bitmap::GetPixel(int x, int y, Color* color) const
{
    if (!color || x < 0 || y < 0 || x >= width_ || y >= height_)
        return Fail(InvalidParameter);
    const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * width_ + x];
    *color = Color(static_cast<BYTE>(p >> 24), static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8),
                   static_cast<BYTE>(p));
    return Ok;
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out)
{
    if (!out)
        return Fail(InvalidParameter);
    *out = HBITMAP{};
    if (pixels_.empty())
        return Fail(InvalidParameter);  // nothing was decoded
    std::vector<std::uint32_t> rows(pixels_.size());
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        rows[i] = Composite(pixels_[i], background.GetValue());
    *out = CreateBitmap(width_, height_, 1, 32, rows.data());
    return *out ? Ok : Fail(OutOfMemory);
}

}  // namespace qbwin::gdiplus
