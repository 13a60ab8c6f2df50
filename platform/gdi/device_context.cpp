// Device contexts, object selection and deletion, palettes and the window surfaces.
#include <map>
#include <utility>

#include "gdi_state.h"

namespace qbwin {

namespace detail {

ObjectTable<BitmapObject>& Bitmaps()
{
    static ObjectTable<BitmapObject> table(HandleKind::Bitmap);
    return table;
}

ObjectTable<DcObject>& Dcs()
{
    static ObjectTable<DcObject> table(HandleKind::DeviceContext);
    return table;
}

ObjectTable<PaletteObject>& Palettes()
{
    static ObjectTable<PaletteObject> table(HandleKind::Palette);
    return table;
}

BitmapObject* FindBitmap(HBITMAP bitmap)
{
    BitmapObject* found = Bitmaps().Find(bitmap.value);
    if (!found)
        SetLastError(ERROR_INVALID_HANDLE);
    return found;
}

DcObject* FindDc(HDC dc)
{
    DcObject* found = Dcs().Find(dc.value);
    if (!found)
        SetLastError(ERROR_INVALID_HANDLE);
    return found;
}

BitmapObject* SurfaceOf(HDC dc)
{
    const DcObject* found = FindDc(dc);
    return found ? FindBitmap(found->bitmap) : nullptr;
}

HBITMAP NewBitmap(int width, int height, int bitsPerPixel)
{
    BitmapObject bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = bitsPerPixel;
    try {
        bitmap.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return {};
    }
    const HBITMAP handle{Bitmaps().Add(std::move(bitmap))};
    if (!handle)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return handle;
}

}  // namespace detail

using namespace detail;

namespace {

HBITMAP StockBitmap()
{
    static const HBITMAP stock = [] {
        const HBITMAP made = NewBitmap(1, 1, 1);
        Bitmaps().Find(made.value)->stock = true;
        return made;
    }();
    return stock;
}

HPALETTE DefaultPalette()
{
    static const HPALETTE stock{Palettes().Add({})};
    return stock;
}

HBITMAP NewSurface()
{
    const HBITMAP made = NewBitmap(kScreenWidth, kScreenHeight, kScreenBitsPerPixel);
    if (BitmapObject* surface = Bitmaps().Find(made.value)) {
        surface->surface = true;
        surface->pixels.assign(surface->pixels.size(), PixelOf(RGB(255, 255, 255)));
    }
    return made;
}

// Surfaces by window handle value; the screen's under 0.
std::map<std::uint32_t, HBITMAP>& Surfaces()
{
    static std::map<std::uint32_t, HBITMAP> surfaces;
    return surfaces;
}

// Windows that are gone take their surfaces with them.
void DropDeadSurfaces()
{
    std::erase_if(Surfaces(), [](const auto& entry) {
        if (entry.first == 0 || IsWindow(HWND{entry.first}))
            return false;
        Bitmaps().Take(entry.second.value);
        return true;
    });
}

HBITMAP SurfaceFor(HWND window)
{
    DropDeadSurfaces();
    HBITMAP& surface = Surfaces()[window.value];
    if (!surface)
        surface = NewSurface();
    return surface;
}

HDC AddDc(DcObject dc)
{
    const HDC handle{Dcs().Add(dc)};
    if (!handle)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return handle;
}

void Deselect(DcObject& dc)
{
    if (BitmapObject* bitmap = Bitmaps().Find(dc.bitmap.value); bitmap && !bitmap->stock && !bitmap->surface)
        bitmap->selectedInto = HDC{};
}

template <typename Field>
COLORREF ExchangeColor(HDC dc, Field field, COLORREF color)
{
    DcObject* found = FindDc(dc);
    if (!found)
        return CLR_INVALID;
    return std::exchange(found->*field, color);
}

}  // namespace

HDC CreateCompatibleDC(HDC dc)
{
    if (dc && !FindDc(dc))
        return {};
    DcObject memory;
    memory.bitmap = StockBitmap();
    memory.palette = DefaultPalette();
    return AddDc(memory);
}

BOOL DeleteDC(HDC dc)
{
    DcObject* found = FindDc(dc);
    if (!found)
        return 0;
    if (found->kind != DcKind::Memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    Deselect(*found);
    Dcs().Take(dc.value);
    return 1;
}

HDC GetDC(HWND window)
{
    if (window && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    DcObject dc;
    dc.kind = window ? DcKind::Window : DcKind::Screen;
    dc.window = window;
    dc.bitmap = SurfaceFor(window);
    dc.palette = DefaultPalette();
    return dc.bitmap ? AddDc(dc) : HDC{};
}

int ReleaseDC(HWND window, HDC dc)
{
    const DcObject* found = Dcs().Find(dc.value);
    if (!found || found->kind == DcKind::Memory || found->window != window)
        return 0;
    Dcs().Take(dc.value);
    return 1;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    DcObject* found = FindDc(dc);
    if (!found)
        return {};
    const HBITMAP bitmap(object);
    BitmapObject* selected = FindBitmap(bitmap);
    if (!selected)
        return {};
    if (found->kind != DcKind::Memory || selected->surface || (selected->selectedInto && selected->selectedInto != dc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    const HBITMAP previous = found->bitmap;
    if (previous == bitmap)
        return previous;
    Deselect(*found);
    if (!selected->stock)
        selected->selectedInto = dc;
    found->bitmap = bitmap;
    return previous;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    const DcObject* found = FindDc(dc);
    if (!found)
        return {};
    switch (type) {
    case OBJ_BITMAP: return found->bitmap;
    case OBJ_PAL: return found->palette;
    default: SetLastError(ERROR_INVALID_PARAMETER); return {};
    }
}

BOOL DeleteObject(HGDIOBJ object)
{
    switch (KindOf(object.value)) {
    case HandleKind::Bitmap: {
        BitmapObject* bitmap = FindBitmap(HBITMAP(object));
        if (!bitmap)
            return 0;
        if (bitmap->stock)
            return 1;
        if (bitmap->selectedInto || bitmap->surface) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        Bitmaps().Take(object.value);
        return 1;
    }
    case HandleKind::Palette:
        if (!Palettes().Find(object.value))
            break;
        if (HPALETTE(object) != DefaultPalette())
            Palettes().Take(object.value);
        return 1;
    default: break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

DWORD GetObjectType(HANDLE object)
{
    switch (KindOf(object.value)) {
    case HandleKind::Bitmap:
        if (Bitmaps().Find(object.value))
            return OBJ_BITMAP;
        break;
    case HandleKind::Palette:
        if (Palettes().Find(object.value))
            return OBJ_PAL;
        break;
    case HandleKind::DeviceContext:
        if (const DcObject* dc = Dcs().Find(object.value))
            return dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
        break;
    case HandleKind::EnhMetaFile:
        if (Metafiles().Find(object.value))
            return OBJ_ENHMETAFILE;
        break;
    default: break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

int GetObject(HGDIOBJ object, int size, void* out)
{
    const BitmapObject* bitmap = KindOf(object.value) == HandleKind::Bitmap ? FindBitmap(HBITMAP(object)) : nullptr;
    if (!bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!out)
        return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    BITMAP info;
    info.bmWidth = bitmap->width;
    info.bmHeight = bitmap->height;
    info.bmWidthBytes = (bitmap->width * bitmap->bitsPerPixel + 15) / 16 * 2;
    info.bmPlanes = 1;
    info.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel);
    *static_cast<BITMAP*>(out) = info;
    return sizeof(BITMAP);
}

COLORREF SetBkColor(HDC dc, COLORREF color) { return ExchangeColor(dc, &DcObject::background, color); }
COLORREF SetTextColor(HDC dc, COLORREF color) { return ExchangeColor(dc, &DcObject::text, color); }

COLORREF GetBkColor(HDC dc)
{
    const DcObject* found = FindDc(dc);
    return found ? found->background : CLR_INVALID;
}

COLORREF GetTextColor(HDC dc)
{
    const DcObject* found = FindDc(dc);
    return found ? found->text : CLR_INVALID;
}

int SetMapMode(HDC dc, int mode)
{
    DcObject* found = FindDc(dc);
    if (!found)
        return 0;
    if (mode != MM_TEXT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    return std::exchange(found->mapMode, mode);
}

int GetMapMode(HDC dc)
{
    const DcObject* found = FindDc(dc);
    return found ? found->mapMode : 0;
}

// In MM_TEXT one logical unit is one pixel: the points stay as they are.
BOOL DPtoLP(HDC dc, POINT* points, int count) { return FindDc(dc) && (points || count == 0) ? 1 : 0; }
BOOL LPtoDP(HDC dc, POINT* points, int count) { return DPtoLP(dc, points, count); }

int GetDeviceCaps(HDC dc, int index)
{
    if (!FindDc(dc))
        return 0;
    switch (index) {
    case HORZRES: return kScreenWidth;
    case VERTRES: return kScreenHeight;
    case BITSPIXEL: return kScreenBitsPerPixel;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return kScreenDpi;
    default: return 0;
    }
}

HGDIOBJ GetStockObject(int index)
{
    if (index == DEFAULT_PALETTE)
        return DefaultPalette();
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    DcObject* found = FindDc(dc);
    if (!found)
        return {};
    if (!Palettes().Find(palette.value)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    return std::exchange(found->palette, palette);
}

UINT RealizePalette(HDC dc) { return FindDc(dc) ? 0 : static_cast<UINT>(-1); }

std::size_t GdiObjectCount()
{
    std::size_t count = 0;
    Bitmaps().ForEach([&count](std::uint32_t, const BitmapObject& b) { count += b.stock || b.surface ? 0 : 1; });
    Dcs().ForEach([&count](std::uint32_t, const DcObject&) { ++count; });
    const HPALETTE stock = DefaultPalette();
    Palettes().ForEach([&count, stock](std::uint32_t h, const PaletteObject&) { count += h == stock.value ? 0 : 1; });
    Metafiles().ForEach([&count](std::uint32_t, const MetafileObject&) { ++count; });
    return count;
}

}  // namespace qbwin
