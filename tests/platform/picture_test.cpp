// Picture objects holding a bitmap: what a receiver reads back, and who owns the bitmap.
#include <gtest/gtest.h>

#include "qbwin/com_ptr.h"
#include "qbwin/gdi.h"
#include "qbwin/picture.h"
#include "qbwin/variant.h"

using namespace qbwin;

namespace {

HBITMAP Bitmap(int width, int height)
{
    const std::uint32_t pixels[4] = {0x00102030, 0, 0, 0};
    return CreateBitmap(width, height, 1, 32, width * height <= 4 ? pixels : nullptr);
}

HRESULT Create(HBITMAP bitmap, REFIID iid, BOOL own, void** out)
{
    PICTDESC desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = bitmap;
    return OleCreatePictureIndirect(&desc, iid, own, out);
}

TEST(Picture, AReceiverReadsTheBitmapBackThroughIPicture)
{
    const std::size_t objects = GdiObjectCount();
    const HBITMAP bitmap = Bitmap(2, 2);
    ComPtr<IDispatch> disp;
    ASSERT_EQ(Create(bitmap, IID_IDispatch, 1, disp.PutVoid()), S_OK);

    ComPtr<IPicture> picture;
    ASSERT_EQ(disp.QueryInterface(IID_IPicture, picture), S_OK);
    OLE_HANDLE handle = 0;
    SHORT type = 0;
    OLE_XSIZE_HIMETRIC width = 0;
    ASSERT_EQ(picture->get_Handle(&handle), S_OK);
    ASSERT_EQ(picture->get_Type(&type), S_OK);
    ASSERT_EQ(picture->get_Width(&width), S_OK);
    EXPECT_EQ(HBITMAP(handle), bitmap);
    EXPECT_EQ(type, PICTYPE_BITMAP);
    EXPECT_EQ(width, 53) << "2 pixels at 96 dots per inch in 0.01 mm";
    EXPECT_EQ(picture->Render(HDC{}, 0, 0, 1, 1, 0, 0, 1, 1, nullptr), E_NOTIMPL);

    const HDC dc = CreateCompatibleDC(HDC{});
    const HGDIOBJ previous = SelectObject(dc, HBITMAP(handle));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x10, 0x20, 0x30));
    SelectObject(dc, previous);
    DeleteDC(dc);

    // The same through late binding, as a button's Picture property is read.
    DISPPARAMS none;
    Variant value;
    ASSERT_EQ(disp->Invoke(DISPID_PICT_HANDLE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                           value.Put(), nullptr, nullptr),
              S_OK);
    EXPECT_EQ(static_cast<std::uint32_t>(value.Get().lVal), bitmap.value);

    picture.Reset();
    disp.Reset();
    EXPECT_EQ(GetObjectType(bitmap), 0u) << "an owning picture deletes its bitmap";
    EXPECT_EQ(GdiObjectCount(), objects);
}

TEST(Picture, TheBitmapStaysWithItsCallerUnlessThePictureTookIt)
{
    const HBITMAP bitmap = Bitmap(1, 1);
    ComPtr<IUnknown> borrowed;
    ASSERT_EQ(Create(bitmap, IID_IUnknown, 0, borrowed.PutVoid()), S_OK);
    borrowed.Reset();
    EXPECT_EQ(GetObjectType(bitmap), OBJ_BITMAP);

    void* out = &out;
    EXPECT_EQ(Create(bitmap, IID_IClassFactory, 1, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(GetObjectType(bitmap), OBJ_BITMAP) << "a failed creation takes nothing";

    DeleteObject(bitmap);
    EXPECT_EQ(Create(bitmap, IID_IUnknown, 1, &out), E_INVALIDARG) << "a stale bitmap";
    PICTDESC icon;
    icon.picType = PICTYPE_ICON;
    EXPECT_EQ(OleCreatePictureIndirect(&icon, IID_IUnknown, 1, &out), E_NOTIMPL);
    EXPECT_EQ(OleCreatePictureIndirect(&icon, IID_IUnknown, 1, nullptr), E_POINTER);
}

}  // namespace
