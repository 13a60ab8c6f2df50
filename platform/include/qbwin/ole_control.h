// Controls in a container: the interfaces a control placed on a container's window offers
// and the one the container gives it (its client site), with the few constants they use.
// Written from what a property page and the window that shows it need; nothing is drawn,
// so the view and persistence interfaces are not here.
//
// The container's order of calls: SetClientSite first (a control may ask for it, see
// OLEMISC_SETCLIENTSITEFIRST), DoVerb(OLEIVERB_INPLACEACTIVATE) with the window the control
// goes into and its rectangle, SetObjectRects when that rectangle changes, InPlaceDeactivate
// to take the control's window down, Close, SetClientSite(nullptr), the last Release.
// The container's ambient properties are read from its site's IDispatch by DISPID (a
// property get); OnAmbientPropertyChange tells the control one changed (DISPID_UNKNOWN:
// any of them).
#pragma once

#include "qbwin/com.h"
#include "qbwin/gdi.h"
#include "qbwin/window.h"

namespace qbwin {

struct SIZEL {
    LONG cx = 0;
    LONG cy = 0;
};

inline constexpr LONG OLEIVERB_PRIMARY = 0;
inline constexpr LONG OLEIVERB_SHOW = -1;
inline constexpr LONG OLEIVERB_HIDE = -3;
inline constexpr LONG OLEIVERB_UIACTIVATE = -4;
inline constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;

inline constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
inline constexpr DWORD OLECLOSE_NOSAVE = 1;

inline constexpr DWORD DVASPECT_CONTENT = 1;

inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
inline constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
inline constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
inline constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
inline constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

inline constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;

inline constexpr HRESULT OLE_E_NOT_INPLACEACTIVE = static_cast<HRESULT>(0x80040010u);
inline constexpr HRESULT OLE_E_INVALIDRECT = static_cast<HRESULT>(0x8004000Du);
inline constexpr HRESULT OLEOBJ_S_INVALIDVERB = static_cast<HRESULT>(0x00040180);

extern const IID IID_IOleClientSite;
extern const IID IID_IOleObject;
extern const IID IID_IOleWindow;
extern const IID IID_IOleInPlaceObject;
extern const IID IID_IOleControl;

class IOleClientSite : public IUnknown {
public:
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;

protected:
    ~IOleClientSite() = default;
};

class IOleObject : public IUnknown {
public:
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    // The site with a reference for the caller, null when there is none.
    virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
    virtual HRESULT Close(DWORD saveOption) = 0;
    // parent and rect: where an activated control puts its window (rect in parent's client
    // coordinates).
    virtual HRESULT DoVerb(LONG verb, const MSG* msg, IOleClientSite* site, LONG index, HWND parent,
                           const RECT* rect) = 0;
    // HIMETRIC (0.01 mm) units.
    virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
    virtual HRESULT SetExtent(DWORD aspect, const SIZEL* size) = 0;
    virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;

protected:
    ~IOleObject() = default;
};

class IOleWindow : public IUnknown {
public:
    virtual HRESULT GetWindow(HWND* window) = 0;

protected:
    ~IOleWindow() = default;
};

class IOleInPlaceObject : public IOleWindow {
public:
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT SetObjectRects(const RECT* position, const RECT* clip) = 0;

protected:
    ~IOleInPlaceObject() = default;
};

class IOleControl : public IUnknown {
public:
    virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;

protected:
    ~IOleControl() = default;
};

// Pixels of the display (96 per inch) to HIMETRIC and back.
constexpr LONG PixelsToHimetric(LONG pixels) { return (pixels * 2540 + 48) / 96; }
constexpr LONG HimetricToPixels(LONG himetric) { return (himetric * 96 + 1270) / 2540; }

}  // namespace qbwin
