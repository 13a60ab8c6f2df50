#include "WordEvents.h"

#include "AddinModule.h"
#include "MemberValues.h"
#include "Resource.h"

using namespace qbwin;

namespace {

// The word processor's ApplicationEvents2
const IID IID_WordApplicationEvents2{0x000209FE, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr DISPID kWindowActivate = 10;

const CEventEntry kWordEvents[] = {
    {kWindowActivate, 2, "WindowActivate"},
    {0, 0, nullptr},
};

}  // namespace

CWordEvents::CWordEvents() : CEventHandler(kWordEvents) {}

REFIID CWordEvents::GetEventIID() const { return IID_WordApplicationEvents2; }

HRESULT CWordEvents::Attach(IUnknown* application) { return Advise(application); }

HRESULT CWordEvents::OnEvent(DISPID id, DISPPARAMS* params)
{
    // WindowActivate(Doc, Wn): the document comes first, so last.
    const VARIANT& document = params->rgvarg[1];
    if (id == kWindowActivate && document.vt == VT_DISPATCH && document.pdispVal)
        OnWindowActivate(document.pdispVal);
    return S_OK;
}

HRESULT CWordEvents::OnWindowActivate(IDispatch* document)
{
    Variant envelope;
    if (const HRESULT hr = GetMemberAs(document, u"EnvelopeVisible", VT_BOOL, envelope); FAILED(hr))
        return hr;
    Variant bars;
    if (const HRESULT hr = CDispatcher::GetProperty(m_pApplication, u"CommandBars", bars.Put()); FAILED(hr))
        return hr;
    Variant name = Variant::String(LoadAddinString(IDS_CMDBAR_NAME));
    Variant bar;
    if (const HRESULT hr = CDispatcher::CallMethod(CDispatcher::ObjectIn(bars.Get()), u"Item", 1, &name.Get(), bar.Put());
        FAILED(hr))
        return hr;
    IDispatch* office = CDispatcher::ObjectIn(bar.Get());
    if (!office)
        return E_POINTER;
    // Shown only once enabled, and disabled only once hidden.
    const bool visible = envelope.Get().boolVal != VARIANT_FALSE;
    const char16_t* first = visible ? u"Enabled" : u"Visible";
    const char16_t* second = visible ? u"Visible" : u"Enabled";
    if (const HRESULT hr = PutMember(office, first, Variant::Bool(visible)); FAILED(hr))
        return hr;
    return PutMember(office, second, Variant::Bool(visible));
}
