// A GDI+-like image layer, as far as code that turns a PNG into a GDI bitmap needs it:
// start-up and shut-down, a bitmap decoded from a stream, and a GDI bitmap made from it.
//
// Decoding reads the stream from its current position to its end; PNG is the one format
// (through libpng: palette, grey, 16-bit and interlaced images and transparency chunks are
// converted). Data that is not a readable PNG leaves the bitmap with InvalidParameter, as
// the platform reports an image it cannot decode; a bitmap made before GdiplusStartup (or
// after the last GdiplusShutdown) has GdiplusNotInitialized.
//
// GetHBITMAP makes a 32-bit bitmap of the image drawn over the background colour: each pixel
// is the image's over the background, stored with premultiplied alpha (blue, green, red
// and alpha each scaled by alpha, as the platform's 32-bit bitmaps of images hold them). A
// transparent background (Color(0, 0, 0, 0)) keeps the image's own alpha; an opaque one
// makes every pixel opaque. The caller owns the bitmap (DeleteObject). UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "qbwin/gdi.h"
#include "qbwin/stream.h"

namespace qbwin::gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
};

using ARGB = DWORD;
using ULONG_PTR = std::uintptr_t;

class Color {
public:
    Color() = default;
    Color(BYTE r, BYTE g, BYTE b) : Color(255, r, g, b) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(ARGB{a} << 24 | ARGB{r} << 16 | ARGB{g} << 8 | b) {}
    ARGB GetValue() const { return argb_; }
    BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(argb_); }

private:
    ARGB argb_ = 0xFF000000;  // opaque black, as the platform's default colour
};

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = 0;
    BOOL SuppressExternalCodecs = 0;
};

struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

// Version 1 only (UnsupportedGdiplusVersion otherwise); each start needs its shut-down with
// the token it gave. InvalidParameter for a null token or input.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

class Bitmap {
public:
    explicit Bitmap(IStream* stream);
    static Bitmap* FromStream(IStream* stream) { return new Bitmap(stream); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // The status of the last call that failed (the decoding, at first), then Ok again.
    Status GetLastStatus() const;
    UINT GetWidth() const { return static_cast<UINT>(width_); }
    UINT GetHeight() const { return static_cast<UINT>(height_); }
    // The decoded pixel, straight alpha; InvalidParameter outside the image.
    Status GetPixel(int x, int y, Color* color) const;

    Status GetHBITMAP(const Color& background, HBITMAP* out);

private:
    Status Fail(Status status) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;  // 0xAARRGGBB, straight alpha
    mutable Status lastStatus_ = Ok;
};

}  // namespace qbwin::gdiplus
