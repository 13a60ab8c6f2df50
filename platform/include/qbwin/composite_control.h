// A composite control: a control whose window is a child dialog made from a dialog template,
// shown inside a container's window (qbwin/ole_control.h). The object is the framework
// dialog of that window, so a derived class handles its controls' messages as any dialog
// does; the COM object around it forwards the container's calls here.
//
// The template is read from the given module when the object is made (its size is the
// control's extent); the window is made on the first in-place activation and goes on
// deactivation, so one object may be shown, taken down and shown again (each window gets
// its own WM_INITDIALOG). UI thread only.
#pragma once

#include "qbwin/com_ptr.h"
#include "qbwin/framework.h"
#include "qbwin/ole_control.h"

namespace qbwin {

class CCompositeControl : public CDialog {
public:
    CCompositeControl(HINSTANCE module, UINT templateId);
    ~CCompositeControl() override;

    // The template's size in HIMETRIC; zero when the template could not be read.
    SIZEL Extent() const { return extent_; }
    // Whether the template could be read: without it the control cannot be activated.
    bool HasTemplate() const { return hasTemplate_; }

    // Holds the site (one reference) and takes its ambient back colour; null lets it go.
    void SetSite(IOleClientSite* site);
    IOleClientSite* Site() const { return site_.Get(); }

    // Makes the window inside parent at rect (once), or moves it there; then shows it.
    // E_FAIL when the window cannot be made, E_INVALIDARG without a parent.
    HRESULT ActivateIn(HWND parent, const RECT& rect);
    // Takes the window down; S_OK also when there is none.
    HRESULT TakeDown();
    HRESULT MoveTo(const RECT& position);
    // The container changed an ambient property: the back colour is taken again and the
    // window redrawn.
    void AmbientChanged(DISPID id);

    // The container's ambient back colour, or the dialog face colour when it has none.
    COLORREF BackColor() const { return backColor_; }

private:
    void TakeAmbientBackColor();

    SIZEL extent_;
    bool hasTemplate_ = false;
    ComPtr<IOleClientSite> site_;
    COLORREF backColor_;
};

// The ambient property with this DISPID through the site's IDispatch (a property get).
HRESULT GetAmbientProperty(IOleClientSite* site, DISPID id, Variant& out);

}  // namespace qbwin
