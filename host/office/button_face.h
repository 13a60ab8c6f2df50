// ButtonFace: a command-bar button's face as pixels, as the display (or a test) sees it.
// A face comes either from the clipboard, where PasteFace finds packed device-independent
// bitmaps, or from the picture objects given to Picture and Mask, read through their
// bitmap handles. A mask's white pixels are the face's transparent ones.
#pragma once

#include <optional>
#include <vector>

#include "qbwin/gdi.h"
#include "qbwin/variant.h"

namespace qbhost {

struct ButtonFace {
    int width = 0;
    int height = 0;
    std::vector<qbwin::COLORREF> pixels;  // rows top-down
    std::vector<bool> transparent;         // per pixel; empty for a face without a mask

    qbwin::COLORREF Pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool Transparent(int x, int y) const
    {
        return !transparent.empty() && transparent[static_cast<std::size_t>(y) * width + x];
    }
};

// The face in a memory block holding a packed DIB (header, colour table, bits); nothing
// when the block is not a whole bitmap of a depth GDI reads.
std::optional<ButtonFace> FaceOfPackedDib(qbwin::HGLOBAL block);
// The face of the bitmap behind a picture object; nothing for a value that is not one.
std::optional<ButtonFace> FaceOfPicture(const qbwin::VARIANT& picture);
// The mask's white pixels become the face's transparent ones; false when the sizes differ.
bool ApplyMask(ButtonFace& face, const ButtonFace& mask);

}  // namespace qbhost
