// The page as a COM object: its interfaces, the mail client's page members and the control
// interfaces its container calls.
#include "PropPage.h"
#include "QuillprefsModule.h"
#include "qbwin/text.h"

using namespace qbwin;

HRESULT CPropPage::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through the PropertyPage base, so every query for it yields the same
    // pointer, as COM identity requires. The casts matter: each interface base has its own vtable
    // pointer within the object.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IPropPage || iid == IID_PropertyPage)
        *out = static_cast<PropertyPage*>(this);
    else if (iid == IID_IOleObject)
        *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IOleInPlaceObject || iid == IID_IOleWindow)
        *out = static_cast<IOleInPlaceObject*>(this);
    else if (iid == IID_IOleControl)
        *out = static_cast<IOleControl*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CPropPage::AddRef()
{
    return ++m_cRef;
}

ULONG CPropPage::Release()
{
    // The count is kept in a local because m_cRef is gone after the delete. The atomic decrement
    // gives each caller its own result, so only the one that sees 0 deletes.
    const ULONG left = --m_cRef;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CPropPage::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    // Zero tells callers that there is no type information, which matches E_NOTIMPL from
    // GetTypeInfo.
    return S_OK;
}

HRESULT CPropPage::GetTypeInfo(UINT, LCID, ITypeInfo** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

HRESULT CPropPage::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0 || !names[0])
        return E_POINTER;
    struct Member {
        const char* name;
        DISPID id;
    };
    static constexpr Member kMembers[] = {
        {"GetPageInfo", kDispidGetPageInfo}, {"Dirty", kDispidDirty}, {"Apply", kDispidApply}};
    // Every id starts as unknown and only names[0] is looked up, without regard to case. For
    // {"Dirty", "x"} ids[0] becomes kDispidDirty, ids[1] stays DISPID_UNKNOWN and the result is
    // DISP_E_UNKNOWNNAME, since argument names are not resolved.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const std::string name = text::Utf16ToUtf8(names[0]);
    for (const Member& member : kMembers) {
        if (text::EqualsNoCase(name, member.name)) {
            ids[0] = member.id;
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT CPropPage::Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO*, UINT*)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    // Null params count as no arguments, which is what Dirty and Apply require.
    const UINT argCount = params ? params->cArgs : 0;
    switch (member) {
    case kDispidDirty: {
        if (!(flags & DISPATCH_PROPERTYGET))
            return DISP_E_MEMBERNOTFOUND;
        if (argCount != 0)
            return DISP_E_BADPARAMCOUNT;
        VARIANT_BOOL dirty = VARIANT_FALSE;
        const HRESULT hr = get_Dirty(&dirty);
        if (result && SUCCEEDED(hr))
            *result = Variant::Bool(dirty != VARIANT_FALSE).Detach();
        return hr;
    }
    case kDispidApply:
        if (!(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        return argCount != 0 ? DISP_E_BADPARAMCOUNT : Apply();
    case kDispidGetPageInfo:
        return (flags & DISPATCH_METHOD) ? E_NOTIMPL : DISP_E_MEMBERNOTFOUND;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CPropPage::GetPageInfo(BSTR*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CPropPage::get_Dirty(VARIANT_BOOL* dirty)
{
    if (!dirty)
        return E_POINTER;
    *dirty = m_bDirty;
    return S_OK;
}

HRESULT CPropPage::Apply()
{
    return SaveSettings();
}

HRESULT CPropPage::SetClientSite(IOleClientSite* site)
{
    SetSite(site);
    if (site) {
        ComPtr<PropertyPageSite> pageSite;
        // A site that does not offer PropertyPageSite is still accepted; m_pPageSite is then empty
        // and SetDirty sets the flag without telling anyone.
        if (FAILED(site->QueryInterface(IID_PropertyPageSite, pageSite.PutVoid())))
            pageSite.Reset();
        m_pPageSite = pageSite;
    }
    m_bDirty = VARIANT_FALSE;
    return S_OK;
}

HRESULT CPropPage::GetClientSite(IOleClientSite** site)
{
    if (!site)
        return E_POINTER;
    *site = Site();
    // The caller receives a reference of its own to release. Without a site the result is null and
    // still S_OK.
    if (*site)
        (*site)->AddRef();
    return S_OK;
}

HRESULT CPropPage::Close(DWORD)
{
    // The save option is ignored: closing takes the window down and does not call SaveSettings.
    return CCompositeControl::TakeDown();
}

HRESULT CPropPage::DoVerb(LONG verb, const MSG*, IOleClientSite*, LONG, HWND parent, const RECT* rect)
{
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_INPLACEACTIVATE: {
        // A live window with no new parent is only shown again; otherwise ActivateIn gets the
        // parent and a rectangle.
        if (m_hWnd && !parent) {
            ShowWindow(SW_SHOW);
            return S_OK;
        }
        // The extent is in HIMETRIC, 2540 units to the inch, so it is converted to pixels. It
        // serves only when the caller passes no rectangle.
        RECT where{0, 0, HimetricToPixels(m_sizeExtent.cx), HimetricToPixels(m_sizeExtent.cy)};
        if (rect)
            where = *rect;
        return ActivateIn(parent, where);
    }
    case OLEIVERB_HIDE:
        if (!m_hWnd)
            return OLE_E_NOT_INPLACEACTIVE;
        ShowWindow(SW_HIDE);
        return S_OK;
    default:
        // This is a success code, so a FAILED test does not catch an unknown verb.
        return OLEOBJ_S_INVALIDVERB;
    }
}

HRESULT CPropPage::GetExtent(DWORD aspect, SIZEL* size)
{
    if (!size)
        return E_POINTER;
    if (aspect != DVASPECT_CONTENT)
        return E_INVALIDARG;
    *size = m_sizeExtent;
    return S_OK;
}

HRESULT CPropPage::SetExtent(DWORD aspect, const SIZEL* size)
{
    if (!size)
        return E_POINTER;
    if (aspect != DVASPECT_CONTENT)
        return E_INVALIDARG;
    // The new size is only remembered: GetExtent returns it and a later DoVerb without a rectangle
    // uses it, but an existing window is not resized here.
    m_sizeExtent = *size;
    return S_OK;
}

HRESULT CPropPage::GetMiscStatus(DWORD, DWORD* status)
{
    if (!status)
        return E_POINTER;
    *status = kPropPageMiscStatus;
    return S_OK;
}

HRESULT CPropPage::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = m_hWnd;
    return m_hWnd ? S_OK : E_FAIL;
}

HRESULT CPropPage::InPlaceDeactivate()
{
    return CCompositeControl::TakeDown();
}

HRESULT CPropPage::SetObjectRects(const RECT* position, const RECT*)
{
    if (!position)
        return E_POINTER;
    // Only the position is applied; the clipping rectangle is ignored.
    return CCompositeControl::MoveTo(*position);
}

HRESULT CPropPage::OnAmbientPropertyChange(DISPID id)
{
    CCompositeControl::AmbientChanged(id);
    return S_OK;
}
