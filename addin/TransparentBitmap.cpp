#include "TransparentBitmap.h"

#include "GdiScope.h"

using namespace qbwin;

namespace {

// A memory DC compatible with `target`, in its mapping mode, with one bitmap selected;
// the bitmap is put back and the DC deleted when it goes.
class CMemoryDc {
public:
    CMemoryDc(HDC target, HBITMAP bitmap) : m_hDc(CreateCompatibleDC(target))
    {
        if (!m_hDc)
            return;
        m_hPrevious = SelectObject(m_hDc, bitmap);
        SetMapMode(m_hDc, GetMapMode(target));
    }
    ~CMemoryDc()
    {
        if (m_hPrevious)
            SelectObject(m_hDc, m_hPrevious);
        if (m_hDc)
            DeleteDC(m_hDc);
    }
    CMemoryDc(const CMemoryDc&) = delete;
    CMemoryDc& operator=(const CMemoryDc&) = delete;

    HDC Get() const { return m_hDc; }
    explicit operator bool() const { return static_cast<bool>(m_hPrevious); }

private:
    HDC m_hDc;
    HGDIOBJ m_hPrevious{};
};

}  // namespace

bool DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y)
{
    BITMAP info;
    if (!GetObject(bitmap, sizeof info, &info))
        return false;
    CMemoryDc image(dc, bitmap);
    if (!image)
        return false;
    POINT size{info.bmWidth, info.bmHeight};
    DPtoLP(image.Get(), &size, 1);
    const int w = size.x;
    const int h = size.y;

    // The bitmaps go after the DCs that hold them, so each is deselected before it is deleted.
    const CScopedBitmap kept(CreateCompatibleBitmap(dc, w, h));
    const CScopedBitmap objectMask(CreateBitmap(w, h, 1, 1, nullptr));
    const CScopedBitmap inverseMask(CreateBitmap(w, h, 1, 1, nullptr));
    const CScopedBitmap scene(CreateCompatibleBitmap(dc, w, h));
    if (!kept || !objectMask || !inverseMask || !scene)
        return false;
    const CMemoryDc keptDc(dc, kept.Get());
    const CMemoryDc objectDc(dc, objectMask.Get());
    const CMemoryDc inverseDc(dc, inverseMask.Get());
    const CMemoryDc sceneDc(dc, scene.Get());
    if (!keptDc || !objectDc || !inverseDc || !sceneDc)
        return false;

    if (!BitBlt(keptDc.Get(), 0, 0, w, h, image.Get(), 0, 0, SRCCOPY))
        return false;
    // Copied to monochrome, pixels of the background colour become 1 and all others 0.
    const COLORREF background = SetBkColor(image.Get(), kTransparentColour);
    bool ok = BitBlt(objectDc.Get(), 0, 0, w, h, image.Get(), 0, 0, SRCCOPY);
    SetBkColor(image.Get(), background);
    ok = ok && BitBlt(inverseDc.Get(), 0, 0, w, h, objectDc.Get(), 0, 0, NOTSRCCOPY);

    // The target where the bitmap is magenta, black elsewhere; then the bitmap's own pixels.
    ok = ok && BitBlt(sceneDc.Get(), 0, 0, w, h, dc, x, y, SRCCOPY);
    ok = ok && BitBlt(sceneDc.Get(), 0, 0, w, h, objectDc.Get(), 0, 0, SRCAND);
    ok = ok && BitBlt(image.Get(), 0, 0, w, h, inverseDc.Get(), 0, 0, SRCAND);
    ok = ok && BitBlt(sceneDc.Get(), 0, 0, w, h, image.Get(), 0, 0, SRCPAINT);
    ok = ok && BitBlt(dc, x, y, w, h, sceneDc.Get(), 0, 0, SRCCOPY);

    // The caller's bitmap back as it came, whatever else failed.
    const bool restored = BitBlt(image.Get(), 0, 0, w, h, keptDc.Get(), 0, 0, SRCCOPY);
    return ok && restored;
}
