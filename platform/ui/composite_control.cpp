#include "qbwin/composite_control.h"

namespace qbwin {

namespace {

// The template as a child of the container's window, whatever the source says.
DialogTemplate AsChild(DialogTemplate dialog)
{
    dialog.style = (dialog.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) | WS_CHILD |
                   DS_CONTROL;
    dialog.exStyle |= WS_EX_CONTROLPARENT;
    dialog.caption.clear();
    return dialog;
}

DialogTemplate LoadOrEmpty(HINSTANCE module, UINT templateId)
{
    DialogTemplate dialog;
    LoadDialogTemplate(module, static_cast<int>(templateId), dialog);
    return AsChild(std::move(dialog));
}

}  // namespace

HRESULT GetAmbientProperty(IOleClientSite* site, DISPID id, Variant& out)
{
    out.Reset();
    if (!site)
        return E_POINTER;
    ComPtr<IDispatch> ambient;
    if (const HRESULT hr = site->QueryInterface(IID_IDispatch, ambient.PutVoid()); FAILED(hr))
        return hr;
    DISPPARAMS none{};
    return ambient->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out.Put(), nullptr,
                           nullptr);
}

CCompositeControl::CCompositeControl(HINSTANCE module, UINT templateId)
    : CDialog(LoadOrEmpty(module, templateId), nullptr, static_cast<int>(templateId)),
      backColor_(GetSysColor(COLOR_3DFACE))
{
    DialogTemplate dialog;
    hasTemplate_ = LoadDialogTemplate(module, static_cast<int>(templateId), dialog);
    if (hasTemplate_) {
        const RECT pixels = DialogUnitsToPixels(dialog, 0, 0, dialog.cx, dialog.cy);
        extent_ = {PixelsToHimetric(pixels.right - pixels.left), PixelsToHimetric(pixels.bottom - pixels.top)};
    }
}

CCompositeControl::~CCompositeControl()
{
    TakeDown();
}

void CCompositeControl::SetSite(IOleClientSite* site)
{
    site_ = ComPtr<IOleClientSite>(site);
    if (site_)
        TakeAmbientBackColor();
}

HRESULT CCompositeControl::ActivateIn(HWND parent, const RECT& rect)
{
    if (!parent || !IsWindow(parent))
        return E_INVALIDARG;
    if (!m_hWnd) {
        if (!hasTemplate_ || !Create(CWnd::FromHandle(parent)))
            return E_FAIL;
    }
    MoveWindow(rect, true);
    ShowWindow(SW_SHOW);
    return S_OK;
}

HRESULT CCompositeControl::TakeDown()
{
    if (m_hWnd)
        DestroyWindow();
    return S_OK;
}

HRESULT CCompositeControl::MoveTo(const RECT& position)
{
    if (!m_hWnd)
        return OLE_E_NOT_INPLACEACTIVE;
    MoveWindow(position, true);
    return S_OK;
}

void CCompositeControl::AmbientChanged(DISPID id)
{
    if (id != DISPID_AMBIENT_BACKCOLOR && id != DISPID_UNKNOWN)
        return;
    TakeAmbientBackColor();
    if (m_hWnd)
        Invalidate();
}

void CCompositeControl::TakeAmbientBackColor()
{
    Variant color;
    if (FAILED(GetAmbientProperty(site_.Get(), DISPID_AMBIENT_BACKCOLOR, color)))
        return;
    Variant number;
    if (FAILED(VariantChangeType(number.Put(), &color.Get(), 0, VT_I4)))
        return;
    backColor_ = static_cast<COLORREF>(number.Get().lVal);
}

}  // namespace qbwin
