// Bitmap resources made into bitmaps: LoadBitmap and LoadImage.
#include <cstring>

#include "../gdi/gdi_state.h"
#include "qbwin/resources.h"

namespace qbwin {

using namespace detail;

namespace {

constexpr UINT kBitmapFlags = LR_LOADMAP3DCOLORS | LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_SHARED;

// The classic 3-D greys and the system colours they stand for.
void MapThreeDColors(std::vector<RGBQUAD>& colors)
{
    struct Grey {
        BYTE level;
        int systemColor;
    } greys[] = {{128, COLOR_3DSHADOW}, {192, COLOR_3DFACE}, {223, COLOR_3DLIGHT}};
    for (RGBQUAD& entry : colors) {
        for (const Grey& grey : greys) {
            if (entry.rgbRed == grey.level && entry.rgbGreen == grey.level && entry.rgbBlue == grey.level) {
                const COLORREF to = GetSysColor(grey.systemColor);
                entry = RGBQUAD{static_cast<BYTE>(GetBValue(to)), static_cast<BYTE>(GetGValue(to)),
                                static_cast<BYTE>(GetRValue(to)), 0};
                break;
            }
        }
    }
}

int DepthFor(const DibFormat& format, bool keepDepth)
{
    if (format.bitsPerPixel == 1)
        return 1;
    return keepDepth && format.bitsPerPixel == 24 ? 24 : kScreenBitsPerPixel;
}

// The packed DIB of a bitmap resource as a bitmap; null with the error when it cannot be read.
HBITMAP BitmapFromResource(HINSTANCE module, const ResourceName& name, UINT flags)
{
    const HRSRC found = FindResource(module, name, RT_BITMAP);
    if (!found)
        return {};
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    const std::size_t size = SizeofResource(module, found);
    BITMAPINFOHEADER header;
    if (!data || size < sizeof header) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return {};
    }
    std::memcpy(&header, data, sizeof header);
    DibFormat format;
    if (header.biSize > size ||
        !ReadDibFormat(header, data + header.biSize, size - header.biSize, format) ||
        DibHeaderBytes(header, format) + format.ImageSize() > size) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return {};
    }
    if (flags & LR_LOADMAP3DCOLORS)
        MapThreeDColors(format.colors);
    const HBITMAP made = NewBitmap(format.width, format.height, DepthFor(format, flags & LR_CREATEDIBSECTION));
    if (made)
        StoreDibRows(*Bitmaps().Find(made.value), format, data + DibHeaderBytes(header, format), 0, format.height);
    return made;
}

}  // namespace

HBITMAP LoadBitmap(HINSTANCE module, ResourceName name) { return BitmapFromResource(module, name, 0); }

HANDLE LoadImage(HINSTANCE module, ResourceName name, UINT type, int width, int height, UINT flags)
{
    if (type != IMAGE_BITMAP || (flags & ~kBitmapFlags)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return {};
    }
    const HBITMAP made = BitmapFromResource(module, name, flags);
    if (!made)
        return {};
    const BitmapObject* bitmap = Bitmaps().Find(made.value);
    if ((width && width != bitmap->width) || (height && height != bitmap->height)) {
        DeleteObject(made);
        SetLastError(ERROR_NOT_SUPPORTED);  // no stretching
        return {};
    }
    return made;
}

}  // namespace qbwin
