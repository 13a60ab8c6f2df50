#include "CmdBtn.h"

#include "AddinModule.h"
#include "AddinState.h"
#include "ButtonFace.h"
#include "ButtonPicture.h"
#include "ClipBack.h"
#include "CmdBar.h"
#include "GdiScope.h"
#include "LastError.h"
#include "MemberValues.h"

using namespace qbwin;

namespace {

// _CommandBarButtonEvents
const IID IID_CommandBarButtonEvents{0x000C0351, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr DISPID kClick = 1;
constexpr LONG kButtonControl = 1;  // msoControlButton
constexpr LONG kIconAndCaption = 3;  // msoButtonIconAndCaption

const CEventEntry kButtonEvents[] = {
    {kClick, 2, "Click"},
    {0, 0, nullptr},
};

bool IsTrue(const Variant& value) { return value.Type() == VT_BOOL && value.Get().boolVal == VARIANT_TRUE; }

bool SameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b)
        return false;
    ComPtr<IUnknown> first, second;
    return SUCCEEDED(a->QueryInterface(IID_IUnknown, first.PutVoid())) &&
           SUCCEEDED(b->QueryInterface(IID_IUnknown, second.PutVoid())) && first.Get() == second.Get();
}

}  // namespace

CCmdBtn::CCmdBtn(unsigned faceId, unsigned maskId, unsigned captionId)
    : CEventHandler(kButtonEvents), m_nCaptionId(captionId), m_nFaceId(faceId), m_nMaskId(maskId)
{
}

CCmdBtn::~CCmdBtn() = default;

REFIID CCmdBtn::GetEventIID() const { return IID_CommandBarButtonEvents; }

std::string CCmdBtn::Caption() const { return LoadAddinString(m_nCaptionId); }

HRESULT CCmdBtn::Create(CCmdBar* bar, int inspectorMode)
{
    if (!bar || !bar->Bar())
        return E_INVALIDARG;
    if (const HRESULT hr = bar->AddButton(this); FAILED(hr))
        return hr;
    const HRESULT hr = PutOnBar(*bar, inspectorMode);
    if (FAILED(hr))
        bar->RemoveButton(this);
    return hr;
}

HRESULT CCmdBtn::PutOnBar(CCmdBar& bar, int inspectorMode)
{
    bool wordMail = false;
    if (inspectorMode) {
        Variant answer;
        wordMail = SUCCEEDED(CDispatcher::CallMethod(bar.Owner(), u"IsWordMail", 0, nullptr, answer.Put())) &&
                   IsTrue(answer);
    }
    Variant controls;
    if (const HRESULT hr = CDispatcher::GetProperty(bar.Bar(), u"Controls", controls.Put()); FAILED(hr))
        return hr;
    IDispatch* collection = CDispatcher::ObjectIn(controls.Get());
    if (!collection)
        return E_POINTER;
    const std::string caption = Caption();
    if (caption.empty())
        return E_INVALIDARG;

    Variant captionArg = Variant::String(caption);
    Variant control;
    if (SUCCEEDED(CDispatcher::CallMethod(collection, u"Item", 1, &captionArg.Get(), control.Put())) &&
        CDispatcher::ObjectIn(control.Get())) {
        AdoptControlTag(CDispatcher::ObjectIn(control.Get()));
    } else {
        Variant type = Variant::I4(kButtonControl);
        if (const HRESULT hr = CDispatcher::CallMethod(collection, u"Add", 1, &type.Get(), control.Put()); FAILED(hr))
            return hr;
        if (!CDispatcher::ObjectIn(control.Get()))
            return E_FAIL;
        // Text order: "9" is not below "11", so only "10" and the like paste.
        const bool paste = OutlookVersionBelow(GetOutlookVersion(), "11") || wordMail;
        if (const HRESULT hr = SetupControl(CDispatcher::ObjectIn(control.Get()), paste); FAILED(hr))
            return hr;
    }
    AddRef();  // the connection's own reference on the sink, kept while the bar lives
    Attach(CDispatcher::ObjectIn(control.Get()));
    m_pOwner = bar.Owner();
    m_bInspectorMode = inspectorMode;
    return S_OK;
}

void CCmdBtn::AdoptControlTag(IDispatch* control)
{
    // The control serves every window's button of this caption: its tag lists them all,
    // the newest first.
    Variant tag;
    if (SUCCEEDED(CDispatcher::GetProperty(control, u"Tag", tag.Put()))) {
        std::string old;
        if (tag.ToText(old))
            m_strTag += old;
    }
    PutMember(control, u"Tag", Variant::String(m_strTag));
}

HRESULT CCmdBtn::SetupControl(IDispatch* control, bool paste)
{
    if (const HRESULT hr = PutMember(control, u"Caption", Variant::String(Caption())); FAILED(hr))
        return hr;
    if (const HRESULT hr = PutMember(control, u"Style", Variant::I4(kIconAndCaption)); FAILED(hr))
        return hr;
    if (!m_strTag.empty()) {
        if (const HRESULT hr = PutMember(control, u"Tag", Variant::String(m_strTag)); FAILED(hr))
            return hr;
    }
    if (const HRESULT hr = SetFace(control, paste); FAILED(hr))
        return hr;
    return PutMember(control, u"Visible", Variant::I4(1));
}

HRESULT CCmdBtn::SetFace(IDispatch* control, bool paste)
{
    return paste ? PasteFace(control) : PutPictures(control);
}

HRESULT CCmdBtn::PasteFace(IDispatch* control)
{
    CClipBack snapshot;
    // The face's 3-D greys become the current system colours, as the bar draws its own.
    const CScopedBitmap face(
        HBITMAP(LoadImage(AddinModule(), static_cast<int>(m_nFaceId), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS)));
    if (!face)
        return LastErrorResult();
    HRESULT hr = CopyButtonFaceToClipboard(face.Get());
    // Without the whole face on the clipboard, PasteFace would take whatever the user had
    // copied as the button's face.
    if (SUCCEEDED(hr))
        hr = CDispatcher::CallMethod(control, u"PasteFace", 0, nullptr);
    snapshot.Restore();
    return hr;
}

HRESULT CCmdBtn::PutPictures(IDispatch* control)
{
    m_pFacePicture = std::make_unique<CButtonPicture>();
    m_pMaskPicture = std::make_unique<CButtonPicture>();
    if (const HRESULT hr = m_pFacePicture->Load(m_nFaceId); FAILED(hr))
        return hr;
    if (const HRESULT hr = m_pMaskPicture->Load(m_nMaskId); FAILED(hr))
        return hr;
    if (const HRESULT hr = PutMember(control, u"Picture", Variant::Dispatch(m_pFacePicture->Picture())); FAILED(hr))
        return hr;
    return PutMember(control, u"Mask", Variant::Dispatch(m_pMaskPicture->Picture()));
}

HRESULT CCmdBtn::Attach(IUnknown* control) { return Advise(control); }

HRESULT CCmdBtn::OnEvent(DISPID id, DISPPARAMS* params)
{
    if (id != kClick || !IsConnected())
        return S_OK;
    // Click(Ctrl, CancelDefault): the control comes first, so last in rgvarg.
    const VARIANT& control = params->rgvarg[params->cArgs - 1];
    if (control.vt != VT_DISPATCH || !control.pdispVal)
        return S_OK;
    // Every window's button may hear a click on a shared control: only the one of the window
    // it came from asks its command, so a refusal is shown once.
    if (!NamesThisButton(control.pdispVal) || !InOwnWindow() || !CanExecute())
        return S_OK;
    if (PrepareItem(control.pdispVal, true) == S_OK) {
        Execute();
        ClearItem();
    }
    return S_OK;
}

bool CCmdBtn::InOwnWindow() const
{
    if (!m_bInspectorMode || !m_pOwner)
        return true;
    Variant inspector;
    return SUCCEEDED(CDispatcher::CallMethod(m_pApplication, u"ActiveInspector", 0, nullptr, inspector.Put())) &&
           SameObject(CDispatcher::ObjectIn(inspector.Get()), m_pOwner);
}

bool CCmdBtn::NamesThisButton(IDispatch* control) const
{
    // Every window's button shares one control; the tag says whose click it was.
    Variant tag;
    std::string tags;
    return SUCCEEDED(CDispatcher::GetProperty(control, u"Tag", tag.Put())) && tag.ToText(tags) &&
           tags.find(m_strTag) != std::string::npos;
}

HRESULT CCmdBtn::PrepareItem(IDispatch* control, bool checkTag)
{
    const HRESULT hr = TakeCurrentItem(control, checkTag);
    if (hr != S_OK)
        ClearItem();
    return hr;
}

HRESULT CCmdBtn::TakeCurrentItem(IDispatch* control, bool checkTag)
{
    ClearItem();
    if (!m_bInspectorMode)
        return S_OK;  // the command works without a current item
    if (checkTag && !NamesThisButton(control))
        return S_FALSE;
    Variant inspector;
    if (const HRESULT hr = CDispatcher::CallMethod(m_pApplication, u"ActiveInspector", 0, nullptr, inspector.Put());
        FAILED(hr))
        return hr;
    // A click comes from the active window. A mail edited in the word processor shows every
    // window's button on one bar, and each of them hears it: only the button of the window
    // the click came from runs, on its own mail.
    if (m_pOwner && !SameObject(CDispatcher::ObjectIn(inspector.Get()), m_pOwner))
        return S_FALSE;
    if (const HRESULT hr =
            CDispatcher::GetProperty(CDispatcher::ObjectIn(inspector.Get()), u"CurrentItem", m_vtItem.Put());
        FAILED(hr))
        return hr;
    IDispatch* item = CDispatcher::ObjectIn(m_vtItem.Get());
    if (!item)
        return E_POINTER;
    HRESULT saved = S_OK;
    if (m_bSaveItem)
        saved = CDispatcher::CallMethod(item, u"Save", 0, nullptr);
    if (!m_bResolveRecipients)
        return saved;
    if (const HRESULT hr = CDispatcher::GetProperty(item, u"Recipients", m_vtRecipients.Put()); FAILED(hr))
        return hr;
    return CDispatcher::CallMethod(CDispatcher::ObjectIn(m_vtRecipients.Get()), u"ResolveAll", 0, nullptr);
}

void CCmdBtn::ClearItem()
{
    m_vtRecipients.Reset();
    m_vtItem.Reset();
}
