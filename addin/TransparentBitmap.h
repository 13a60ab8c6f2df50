// Paints a bitmap whose magenta pixels are background: the product logo on the dialogs.
#pragma once

#include "qbwin/gdi.h"

inline constexpr qbwin::COLORREF kTransparentColour = qbwin::RGB(255, 0, 255);

// Paints `bitmap` with its top-left corner at (x, y) of `dc`, leaving the target as it was
// where the bitmap is magenta. The caller's bitmap comes back unchanged. False when a GDI
// object cannot be made or a copy fails (the target may then be partly painted).
bool DrawTransparentBitmap(qbwin::HDC dc, qbwin::HBITMAP bitmap, int x, int y);
