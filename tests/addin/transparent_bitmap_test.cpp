#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "GdiScope.h"
#include "TransparentBitmap.h"
#include "qbwin/gdi.h"

using namespace qbwin;

namespace {

constexpr COLORREF kMagenta = kTransparentColour;
constexpr COLORREF kInk = RGB(20, 40, 120);
constexpr COLORREF kPaper = RGB(200, 220, 10);

// A 32-bit bitmap of w x h whose pixels `colour` gives.
HBITMAP Painted(int w, int h, const std::function<COLORREF(int, int)>& colour)
{
    const HBITMAP bitmap = CreateBitmap(w, h, 1, 32, nullptr);
    const CBitmapDc dc(bitmap);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(dc.Get(), x, y, colour(x, y));
    return bitmap;
}

}  // namespace

TEST(DrawTransparentBitmap, PaintsAllButTheMagentaPixelsAndKeepsTheBitmap)
{
    const struct Case {
        const char* label;
        std::function<COLORREF(int, int)> image;
    } cases[] = {
        {"no magenta", [](int, int) { return kInk; }},
        {"all magenta", [](int, int) { return kMagenta; }},
        {"a diagonal on magenta", [](int x, int y) { return x == y ? kInk : kMagenta; }},
        {"near-magenta is not magenta", [](int x, int) { return x % 2 ? RGB(254, 0, 255) : kMagenta; }},
    };
    constexpr int kW = 6, kH = 5, kAt = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CScopedBitmap image(Painted(kW, kH, c.image));
        const CScopedBitmap target(Painted(kW + 2 * kAt, kH + 2 * kAt, [](int, int) { return kPaper; }));
        {
            const CBitmapDc dc(target.Get());
            ASSERT_TRUE(DrawTransparentBitmap(dc.Get(), image.Get(), kAt, kAt));
            for (int y = 0; y < kH + 2 * kAt; ++y) {
                for (int x = 0; x < kW + 2 * kAt; ++x) {
                    const bool inside = x >= kAt && x < kAt + kW && y >= kAt && y < kAt + kH;
                    const COLORREF own = inside ? c.image(x - kAt, y - kAt) : kMagenta;
                    EXPECT_EQ(GetPixel(dc.Get(), x, y), own == kMagenta ? kPaper : own) << x << "," << y;
                }
            }
        }
        const CBitmapDc back(image.Get());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                EXPECT_EQ(GetPixel(back.Get(), x, y), c.image(x, y)) << x << "," << y;
    }
}

TEST(DrawTransparentBitmap, FailsForWhatIsNotABitmap)
{
    const CScopedBitmap target(CreateBitmap(4, 4, 1, 32, nullptr));
    const CBitmapDc dc(target.Get());
    EXPECT_FALSE(DrawTransparentBitmap(dc.Get(), HBITMAP{}, 0, 0));
}
