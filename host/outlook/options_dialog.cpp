#include "host/outlook/options_dialog.h"

#include <atomic>

#include "common/outlook/PropertyPage.h"
#include "host/outlook/application.h"
#include "qbwin/com_ptr.h"
#include "qbwin/controls.h"
#include "qbwin/dialog.h"
#include "qbwin/ole_control.h"
#include "qbwin/text.h"

namespace qbhost {

using namespace qbwin;

namespace {

// Dialog units.
constexpr int kWidth = 290, kHeight = 280;
constexpr int kPageLeft = 7, kPageTop = 34;

DialogTemplate OptionsTemplate()
{
    DialogTemplate dialog;
    dialog.caption = "Options";
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    dialog.exStyle = WS_EX_CONTROLPARENT;
    dialog.cx = kWidth;
    dialog.cy = kHeight;
    const DWORD visible = WS_CHILD | WS_VISIBLE;
    dialog.items = {
        {kOptionsTabsId, WC_LISTBOX, "", visible | LBS_NOTIFY | WS_TABSTOP | WS_BORDER, 0, 7, 7, 276, 22},
        {IDOK, WC_BUTTON, "OK", visible | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 124, 259, 50, 14},
        {IDCANCEL, WC_BUTTON, "Cancel", visible | BS_PUSHBUTTON | WS_TABSTOP, 0, 178, 259, 50, 14},
        {kOptionsApplyId, WC_BUTTON, "Apply", visible | WS_DISABLED | BS_PUSHBUTTON | WS_TABSTOP, 0, 232, 259, 50,
         14},
    };
    return dialog;
}

// The site of one page: the client site with the ambient properties and the page site.
class PageSite final : public PropertyPageSite, public IOleClientSite {
public:
    PageSite(OptionsDialog::State* dialog, bool pageSite, COLORREF backColor)
        : dialog_(dialog), pageSite_(pageSite), backColor_(backColor)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IDispatch || (pageSite_ && iid == IID_PropertyPageSite))
            *out = static_cast<PropertyPageSite*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // The ambient properties: only the back colour is kept.
    HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        if (id != DISPID_AMBIENT_BACKCOLOR || !(flags & DISPATCH_PROPERTYGET))
            return DISP_E_MEMBERNOTFOUND;
        if (result)
            *result = Variant::I4(static_cast<LONG>(backColor_)).Detach();
        return S_OK;
    }

    HRESULT OnStatusChange() override;

    HRESULT SaveObject() override { return E_NOTIMPL; }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    void Detach() { dialog_ = nullptr; }
    void SetBackColor(COLORREF color) { backColor_ = color; }
    int statusChanges = 0;

private:
    ~PageSite() = default;

    std::atomic<ULONG> refs_{0};
    OptionsDialog::State* dialog_;
    bool pageSite_;
    COLORREF backColor_;
};

struct ShownPage {
    std::string caption;
    ComPtr<IUnknown> object;
    ComPtr<IOleObject> ole;
    ComPtr<PropertyPage> page;
    ComPtr<PageSite> site;
    bool activated = false;
};

bool IsDirty(const ShownPage& page)
{
    VARIANT_BOOL dirty = VARIANT_FALSE;
    return SUCCEEDED(page.page->get_Dirty(&dirty)) && dirty != VARIANT_FALSE;
}

}  // namespace

struct OptionsDialog::State {
    Application& app;
    OptionsDialogOptions options;
    HWND window{};
    bool modal = false;
    std::vector<ShownPage> pages;
    std::vector<std::string> failures;

    State(Application& a, OptionsDialogOptions o) : app(a), options(o) {}

    RECT PageRect(const ShownPage& page) const
    {
        RECT where{kPageLeft, kPageTop, kPageLeft, kPageTop};
        MapDialogRect(window, &where);
        SIZEL extent{};
        page.ole->GetExtent(DVASPECT_CONTENT, &extent);
        where.right = where.left + HimetricToPixels(extent.cx);
        where.bottom = where.top + HimetricToPixels(extent.cy);
        return where;
    }

    void AddPage(const std::string& progId, const std::string& caption)
    {
        const auto fail = [&](HRESULT hr) { failures.push_back(progId + text::Format(": 0x%08X", static_cast<unsigned>(hr))); };
        CLSID clsid{};
        const std::u16string wide = text::Utf8ToUtf16(progId);
        if (const HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid); FAILED(hr))
            return fail(hr);
        ShownPage page;
        page.caption = caption;
        if (const HRESULT hr = CreateInstance(clsid, CLSCTX_INPROC_SERVER, IID_IUnknown, page.object); FAILED(hr))
            return fail(hr);
        if (const HRESULT hr = page.object.QueryInterface(IID_IOleObject, page.ole); FAILED(hr))
            return fail(hr);
        if (const HRESULT hr = page.object.QueryInterface(IID_PropertyPage, page.page); FAILED(hr))
            return fail(hr);
        page.site = ComPtr<PageSite>(new PageSite(this, options.pageSites, options.backColor));
        if (const HRESULT hr = page.ole->SetClientSite(page.site.Get()); FAILED(hr))
            return fail(hr);
        SendDlgItemMessage(window, kOptionsTabsId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption.c_str()));
        pages.push_back(std::move(page));
    }

    void Init()
    {
        for (const auto& [progId, caption] : app.OptionsPagesAdd())
            AddPage(progId, caption);
        if (!pages.empty())
            Show(0);
    }

    void Show(std::size_t index)
    {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            ShownPage& page = pages[i];
            if (i != index) {
                if (page.activated)
                    page.ole->DoVerb(OLEIVERB_HIDE, nullptr, page.site.Get(), 0, window, nullptr);
                continue;
            }
            const RECT where = PageRect(page);
            page.activated = SUCCEEDED(page.ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, page.site.Get(), 0, window,
                                                        &where)) ||
                             page.activated;
        }
        SendDlgItemMessage(window, kOptionsTabsId, LB_SETCURSEL, index, 0);
    }

    void RefreshApply()
    {
        bool dirty = false;
        for (const ShownPage& page : pages)
            dirty = dirty || IsDirty(page);
        EnableWindow(GetDlgItem(window, kOptionsApplyId), dirty);
    }

    // Each page with changes applies them; false when one refused.
    bool ApplyAll()
    {
        for (ShownPage& page : pages)
            if (IsDirty(page) && FAILED(page.page->Apply()))
                return false;
        return true;
    }

    void ReleasePages()
    {
        for (ShownPage& page : pages) {
            ComPtr<IOleInPlaceObject> inPlace;
            if (SUCCEEDED(page.object.QueryInterface(IID_IOleInPlaceObject, inPlace)))
                inPlace->InPlaceDeactivate();
            page.ole->Close(OLECLOSE_NOSAVE);
            page.ole->SetClientSite(nullptr);
            page.site->Detach();
        }
        pages.clear();
    }

    void End(INT_PTR result)
    {
        if (modal)
            EndDialog(window, result);
        else
            DestroyWindow(window);
    }

    INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
    {
        switch (message) {
        case WM_INITDIALOG:
            window = dialog;
            Init();
            return 1;
        case WM_COMMAND:
            return Command(LOWORD(wParam), HIWORD(wParam));
        case WM_DESTROY:
            ReleasePages();
            return 0;
        case WM_NCDESTROY:
            window = HWND{};
            return 0;
        default:
            return 0;
        }
    }

    INT_PTR Command(unsigned id, unsigned code)
    {
        if (id == kOptionsTabsId && code == LBN_SELCHANGE) {
            const auto selected = SendDlgItemMessage(window, kOptionsTabsId, LB_GETCURSEL, 0, 0);
            if (selected >= 0 && static_cast<std::size_t>(selected) < pages.size())
                Show(static_cast<std::size_t>(selected));
            return 1;
        }
        if (code != BN_CLICKED)
            return 0;
        switch (id) {
        case IDOK:
            if (ApplyAll())
                End(IDOK);
            return 1;
        case IDCANCEL:
            End(IDCANCEL);
            return 1;
        case kOptionsApplyId:
            ApplyAll();
            RefreshApply();
            return 1;
        default:
            return 0;
        }
    }

    DLGPROC MakeProc()
    {
        return [this](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
            return Proc(dialog, message, wParam, lParam);
        };
    }
};

HRESULT PageSite::OnStatusChange()
{
    ++statusChanges;
    if (dialog_ && dialog_->window)
        dialog_->RefreshApply();
    return S_OK;
}

OptionsDialog::OptionsDialog(Application& app, OptionsDialogOptions options)
    : state_(std::make_unique<State>(app, options))
{
}

OptionsDialog::~OptionsDialog()
{
    Close();
}

bool OptionsDialog::Open(HWND owner)
{
    if (state_->window)
        return false;
    state_->modal = false;
    const HWND made = CreateDialogIndirectParam(OptionsTemplate(), owner, state_->MakeProc());
    if (!made)
        return false;
    ShowWindow(made, SW_SHOW);
    return true;
}

INT_PTR OptionsDialog::DoModal(HWND owner)
{
    if (state_->window)
        return -1;
    state_->modal = true;
    return DialogBoxIndirectParam(OptionsTemplate(), owner, state_->MakeProc());
}

void OptionsDialog::Close()
{
    if (state_->window && IsWindow(state_->window))
        state_->End(IDCANCEL);
}

HWND OptionsDialog::Window() const
{
    return state_->window;
}

std::size_t OptionsDialog::PageCount() const
{
    return state_->pages.size();
}

IUnknown* OptionsDialog::Page(std::size_t index) const
{
    return index < state_->pages.size() ? state_->pages[index].object.Get() : nullptr;
}

std::string OptionsDialog::Caption(std::size_t index) const
{
    return index < state_->pages.size() ? state_->pages[index].caption : std::string();
}

int OptionsDialog::StatusChanges(std::size_t index) const
{
    return index < state_->pages.size() ? state_->pages[index].site->statusChanges : 0;
}

const std::vector<std::string>& OptionsDialog::Failures() const
{
    return state_->failures;
}

void OptionsDialog::ShowPage(std::size_t index)
{
    if (state_->window && index < state_->pages.size())
        state_->Show(index);
}

void OptionsDialog::SetAmbientBackColor(COLORREF color)
{
    state_->options.backColor = color;
    for (ShownPage& page : state_->pages) {
        page.site->SetBackColor(color);
        ComPtr<IOleControl> control;
        if (SUCCEEDED(page.object.QueryInterface(IID_IOleControl, control)))
            control->OnAmbientPropertyChange(DISPID_AMBIENT_BACKCOLOR);
    }
}

}  // namespace qbhost
