// Picture objects: a bitmap wrapped for automation, as OleCreatePictureIndirect makes it. The
// object answers IPictureDisp (an IDispatch with the properties Handle, hPal, Type, Width and
// Height) and IPicture, whose get_Handle gives the bitmap, so whoever receives a picture (a
// command-bar button's Picture, a ribbon image) can read its pixels back through GDI. Sizes
// are in HIMETRIC (0.01 mm) at the display's 96 dots per inch. Only bitmap pictures are
// provided; painting a picture (Render), its device-context members and saving it answer
// E_NOTIMPL.
#pragma once

#include "qbwin/com.h"
#include "qbwin/gdi.h"

namespace qbwin {

using OLE_HANDLE = UINT;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;

inline constexpr SHORT PICTYPE_UNINITIALIZED = -1;
inline constexpr SHORT PICTYPE_NONE = 0;
inline constexpr SHORT PICTYPE_BITMAP = 1;
inline constexpr SHORT PICTYPE_METAFILE = 2;
inline constexpr SHORT PICTYPE_ICON = 3;
inline constexpr SHORT PICTYPE_ENHMETAFILE = 4;

inline constexpr DISPID DISPID_PICT_HANDLE = 0;
inline constexpr DISPID DISPID_PICT_HPAL = 2;
inline constexpr DISPID DISPID_PICT_TYPE = 3;
inline constexpr DISPID DISPID_PICT_WIDTH = 4;
inline constexpr DISPID DISPID_PICT_HEIGHT = 5;

// cbSizeofstruct must be sizeof(PICTDESC).
struct PICTDESC {
    UINT cbSizeofstruct = sizeof(PICTDESC);
    UINT picType = PICTYPE_NONE;
    struct {
        HBITMAP hbitmap;
        HPALETTE hpal;
    } bmp;
};

extern const IID IID_IPicture;
extern const IID IID_IPictureDisp;

class IPicture : public IUnknown {
public:
    virtual HRESULT get_Handle(OLE_HANDLE* out) = 0;
    virtual HRESULT get_hPal(OLE_HANDLE* out) = 0;
    virtual HRESULT get_Type(SHORT* out) = 0;
    virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* out) = 0;
    virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* out) = 0;
    virtual HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC sourceX,
                           OLE_YPOS_HIMETRIC sourceY, OLE_XSIZE_HIMETRIC sourceWidth,
                           OLE_YSIZE_HIMETRIC sourceHeight, const void* bounds) = 0;
    virtual HRESULT set_hPal(OLE_HANDLE palette) = 0;
    virtual HRESULT get_CurDC(HDC* out) = 0;
    virtual HRESULT SelectPicture(HDC in, HDC* previous, OLE_HANDLE* bitmap) = 0;
    virtual HRESULT get_KeepOriginalFormat(BOOL* out) = 0;
    virtual HRESULT put_KeepOriginalFormat(BOOL keep) = 0;
    virtual HRESULT PictureChanged() = 0;
    virtual HRESULT SaveAsFile(IUnknown* stream, BOOL saveMemCopy, LONG* size) = 0;
    virtual HRESULT get_Attributes(DWORD* out) = 0;

protected:
    ~IPicture() = default;
};

// A picture of the bitmap, asked for as iid (IUnknown, IDispatch, IPictureDisp or IPicture).
// With own, the picture deletes the bitmap when its last reference goes. E_POINTER for a null
// out, E_INVALIDARG for a wrong size or a stale bitmap, E_NOTIMPL for a null description or
// another type of picture (icons, metafiles).
HRESULT OleCreatePictureIndirect(PICTDESC* desc, REFIID iid, BOOL own, void** out);

}  // namespace qbwin
