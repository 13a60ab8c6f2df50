/*
 * Receives the mail client's application events through a table-driven handler and acts on one of
 * them. Attach passes the application object to Advise, and events then reach OnEvent by their
 * DISPID. An options-pages event is unpacked there, and its argument is asked for the page
 * collection interface before Add is called on it by name.
 */
#include "OutlookEvents.h"

#include "automation/Dispatcher.h"
#include "qbwin/com_ptr.h"
#include "qbwin/variant.h"

using namespace qbwin;

namespace {

// ApplicationEvents and the Options dialog's PropertyPages
const IID IID_ApplicationEvents{0x0006304E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_PropertyPages{0x00063080, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr DISPID kItemSend = 0xF002;
constexpr DISPID kOptionsPagesAdd = 0xF005;

const CEventEntry kApplicationEvents[] = {
    {kItemSend, 2, "ItemSend"},
    {kOptionsPagesAdd, 1, "OptionsPagesAdd"},
    {0, 0, nullptr},
};

constexpr const char* kOptionsPageProgId = "Quillprefs.PropPage";
constexpr const char* kOptionsPageCaption = "Quillbrook";

}  // namespace

COutlookEvents::COutlookEvents() : CEventHandler(kApplicationEvents) {}

REFIID COutlookEvents::GetEventIID() const { return IID_ApplicationEvents; }

HRESULT COutlookEvents::Attach(IUnknown* application) { return Advise(application); }

HRESULT COutlookEvents::OnEvent(DISPID id, DISPPARAMS* params)
{
    // ItemSend: the send goes on as it is.
    if (id != kOptionsPagesAdd)
        return S_OK;
    // DISPPARAMS holds arguments last first; this event has a single one, so index 0 is the page
    // collection.
    const VARIANT& pages = params->rgvarg[0];
    if (pages.vt == VT_DISPATCH && pages.pdispVal)
        OnOptionsPagesAdd(pages.pdispVal);
    return S_OK;
}

HRESULT COutlookEvents::OnOptionsPagesAdd(IDispatch* pages)
{
    const ComPtr<IDispatch> keep(pages);
    ComPtr<IDispatch> collection;
    // Any result but S_OK ends the call: a failure code is passed on, and a success code such as
    // S_FALSE becomes E_NOINTERFACE, so the caller sees no success without an Add.
    if (const HRESULT hr = pages->QueryInterface(IID_PropertyPages, collection.PutVoid()); hr != S_OK)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    // Add(Page, Caption), last first. Without the options library the client shows no page.
    Variant args[] = {Variant::String(kOptionsPageCaption), Variant::String(kOptionsPageProgId)};
    VARIANT raw[] = {args[0].Get(), args[1].Get()};
    return CDispatcher::CallMethod(collection.Get(), u"Add", 2, raw);
}
