// Bitmap pictures: IPictureDisp through the table-driven dispatch object, IPicture beside it.
#include "qbwin/picture.h"

#include "qbwin/com_ptr.h"
#include "qbwin/dispatch_object.h"
#include "qbwin/variant.h"

namespace qbwin {

// {7BF80980-BF32-101A-8BBB-00AA00300CAB} and {7BF80981-...}.
const IID IID_IPicture{0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
const IID IID_IPictureDisp{0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

namespace {

LONG Himetric(LONG pixels) { return (pixels * 2540 + kScreenDpi / 2) / kScreenDpi; }

class Picture final : public DispatchObject {
public:
    Picture(HBITMAP bitmap, HPALETTE palette, const BITMAP& info)
        : bitmap_(bitmap), palette_(palette), width_(Himetric(info.bmWidth)),
          height_(Himetric(info.bmHeight))
    {
        AnswerAs(IID_IPictureDisp);
        Property("Handle", DISPID_PICT_HANDLE, [this] { return Variant::I4(static_cast<LONG>(bitmap_.value)); });
        Property("hPal", DISPID_PICT_HPAL, [this] { return Variant::I4(static_cast<LONG>(palette_.value)); });
        Property("Type", DISPID_PICT_TYPE, [] { return Variant::I2(PICTYPE_BITMAP); });
        Property("Width", DISPID_PICT_WIDTH, [this] { return Variant::I4(width_); });
        Property("Height", DISPID_PICT_HEIGHT, [this] { return Variant::I4(height_); });
    }

    // Taken only once the picture was handed out: a failed creation leaves the bitmap with
    // its caller.
    void TakeOwnership() { own_ = true; }

private:
    ~Picture() override
    {
        if (own_)
            DeleteObject(bitmap_);
    }

    template <typename Value>
    void Property(const char* name, DISPID id, Value value)
    {
        DispatchMember member;
        member.name = name;
        member.id = id;
        member.kinds = DISPATCH_PROPERTYGET;
        member.handler = [value](DispatchCall& call) {
            call.result = value();
            return S_OK;
        };
        AddMember(std::move(member));
    }

    IUnknown* FindInterface(REFIID iid) override { return iid == IID_IPicture ? &picture_ : nullptr; }

    // IPicture, sharing the object's identity and count.
    class PictureInterface final : public IPicture {
    public:
        explicit PictureInterface(Picture& outer) : outer_(outer) {}
        HRESULT QueryInterface(REFIID iid, void** out) override { return outer_.QueryInterface(iid, out); }
        ULONG AddRef() override { return outer_.AddRef(); }
        ULONG Release() override { return outer_.Release(); }

        HRESULT get_Handle(OLE_HANDLE* out) override { return Give(out, outer_.bitmap_.value); }
        HRESULT get_hPal(OLE_HANDLE* out) override { return Give(out, outer_.palette_.value); }
        HRESULT get_Type(SHORT* out) override { return Give(out, PICTYPE_BITMAP); }
        HRESULT get_Width(OLE_XSIZE_HIMETRIC* out) override { return Give(out, outer_.width_); }
        HRESULT get_Height(OLE_YSIZE_HIMETRIC* out) override { return Give(out, outer_.height_); }
        HRESULT Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC, OLE_XSIZE_HIMETRIC,
                       OLE_YSIZE_HIMETRIC, const void*) override
        {
            return E_NOTIMPL;
        }
        HRESULT set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
        HRESULT get_CurDC(HDC*) override { return E_NOTIMPL; }
        HRESULT SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
        HRESULT get_KeepOriginalFormat(BOOL*) override { return E_NOTIMPL; }
        HRESULT put_KeepOriginalFormat(BOOL) override { return E_NOTIMPL; }
        HRESULT PictureChanged() override { return E_NOTIMPL; }
        HRESULT SaveAsFile(IUnknown*, BOOL, LONG*) override { return E_NOTIMPL; }
        HRESULT get_Attributes(DWORD* out) override { return Give(out, DWORD{0}); }

    private:
        template <typename T, typename V>
        static HRESULT Give(T* out, V value)
        {
            if (!out)
                return E_POINTER;
            *out = static_cast<T>(value);
            return S_OK;
        }

        Picture& outer_;
    };

    HBITMAP bitmap_;
    HPALETTE palette_;
    bool own_ = false;
    LONG width_;
    LONG height_;
    PictureInterface picture_{*this};
};

}  // namespace

HRESULT OleCreatePictureIndirect(PICTDESC* desc, REFIID iid, BOOL own, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!desc || desc->picType != static_cast<UINT>(PICTYPE_BITMAP))
        return desc && desc->cbSizeofstruct != sizeof(PICTDESC) ? E_INVALIDARG : E_NOTIMPL;
    BITMAP info;
    if (desc->cbSizeofstruct != sizeof(PICTDESC) || !GetObject(desc->bmp.hbitmap, sizeof info, &info))
        return E_INVALIDARG;
    auto* made = new Picture(desc->bmp.hbitmap, desc->bmp.hpal, info);
    const ComPtr<IUnknown> picture(static_cast<IDispatch*>(made));
    const HRESULT hr = picture->QueryInterface(iid, out);
    if (SUCCEEDED(hr) && own)
        made->TakeOwnership();
    return hr;
}

}  // namespace qbwin
