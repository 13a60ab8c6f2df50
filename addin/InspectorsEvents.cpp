#include "InspectorsEvents.h"

#include <algorithm>
#include <cstdio>

#include "AddinModule.h"
#include "AddinState.h"
#include "CmdBtn.h"
#include "ItemEvents.h"
#include "MemberValues.h"
#include "Resource.h"
#include "SendBtn.h"

using namespace qbwin;

namespace {

// InspectorsEvents
const IID IID_InspectorsEvents{0x00063079, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr DISPID kNewInspector = 0xF001;
constexpr LONG kMailClass = 43;  // olMail
constexpr LONG kTaskClass = 48;  // olTask

const CEventEntry kInspectorsEvents[] = {
    {kNewInspector, 1, "NewInspector"},
    {0, 0, nullptr},
};

bool SameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b)
        return false;
    ComPtr<IUnknown> first, second;
    return SUCCEEDED(a->QueryInterface(IID_IUnknown, first.PutVoid())) &&
           SUCCEEDED(b->QueryInterface(IID_IUnknown, second.PutVoid())) && first.Get() == second.Get();
}

}  // namespace

CInspectorContext::CInspectorContext(CInspectorsEvents& owner, IDispatch* inspector, IDispatch* item)
    : m_owner(owner), m_pInspector(inspector), m_pItem(item)
{
}

CInspectorContext::~CInspectorContext()
{
    if (CItemEvents* sink = std::exchange(m_pItemEvents, nullptr)) {
        sink->ForgetContext();
        sink->Detach();
        sink->Release();
    }
    m_pCmdBar.reset();
}

void CInspectorContext::DetachAll()
{
    if (m_pItemEvents)
        m_pItemEvents->Detach();
    if (!m_pCmdBar)
        return;
    for (const std::unique_ptr<CCmdBtn>& button : m_pCmdBar->Buttons())
        button->Detach();
}

void CInspectorContext::WindowClosed() { m_owner.ReleaseContext(this); }

CInspectorsEvents::CInspectorsEvents() : CEventHandler(kInspectorsEvents) {}

CInspectorsEvents::~CInspectorsEvents() { CInspectorsEvents::Detach(); }

REFIID CInspectorsEvents::GetEventIID() const { return IID_InspectorsEvents; }

HRESULT CInspectorsEvents::Attach(IUnknown* inspectors) { return Advise(inspectors); }

void CInspectorsEvents::Detach()
{
    // Newest first, as they were made; each record's bar goes with it.
    while (!m_contexts.empty())
        m_contexts.pop_front();
    m_sharedBars.clear();
    CEventHandler::Detach();
}

HRESULT CInspectorsEvents::OnEvent(DISPID id, DISPPARAMS* params)
{
    if (id != kNewInspector)
        return S_OK;
    const VARIANT& inspector = params->rgvarg[0];
    if (inspector.vt == VT_DISPATCH && inspector.pdispVal)
        OnNewInspector(inspector.pdispVal);
    return S_OK;
}

void CInspectorsEvents::OnNewInspector(IDispatch* inspector)
{
    Variant item;
    if (FAILED(CDispatcher::GetProperty(inspector, u"CurrentItem", item.Put())))
        return;
    IDispatch* current = CDispatcher::ObjectIn(item.Get());
    Variant itemClass;
    if (!current || FAILED(GetMemberAs(current, u"Class", VT_I4, itemClass)))
        return;
    if (itemClass.Get().lVal == kTaskClass) {
        OnTaskInspector(inspector, current);
        return;
    }
    Variant sent;
    if (itemClass.Get().lVal != kMailClass || FAILED(GetMemberAs(current, u"Sent", VT_BOOL, sent)) ||
        sent.Get().boolVal != VARIANT_FALSE)
        return;
    m_contexts.push_front(std::make_unique<CInspectorContext>(*this, inspector, current));
    CInspectorContext& context = *m_contexts.front();
    AttachItemEvents(context);
    if (!g_bRibbonInUse)
        AddSendBar(context);
}

void CInspectorsEvents::AttachItemEvents(CInspectorContext& context)
{
    auto* sink = new CItemEvents(&context);
    sink->SetApplication(m_pApplication);
    sink->AddRef();
    context.SetItemSink(sink);
    sink->Attach(context.Item());
}

HRESULT CInspectorsEvents::AddSendBar(CInspectorContext& context)
{
    std::unique_ptr<CCmdBar>& bar = context.Bar();
    bar = std::make_unique<CCmdBar>();
    if (const HRESULT hr = bar->Create(LoadAddinString(IDS_CMDBAR_NAME), context.Inspector()); FAILED(hr))
        return hr;
    auto button = std::make_unique<CSendBtn>(IDB_SENDFACE, IDB_SENDMASK, IDS_SENDBTN_CAPTION);
    button->SetApplication(m_pApplication);
    // "qb<n>l;": the letter and the semicolon end the number, so no window's tag occurs
    // inside another's in the control's joined tag.
    char tag[32];
    std::snprintf(tag, sizeof tag, "qb%ul;", m_nNextTag++);
    button->SetTag(tag);
    if (const HRESULT hr = button->Create(bar.get(), 1); FAILED(hr))
        return hr;  // the button is still ours, and goes here
    button.release();  // the bar's now
    return bar->SetVisible(true);
}

bool CInspectorsEvents::BarInUse(const CCmdBar& bar, const CInspectorContext* except) const
{
    return std::any_of(m_contexts.begin(), m_contexts.end(), [&](const std::unique_ptr<CInspectorContext>& other) {
        return other.get() != except && other->Bar() && SameObject(other->Bar()->Bar(), bar.Bar());
    });
}

void CInspectorsEvents::ReleaseContext(CInspectorContext* context)
{
    const auto it = std::find_if(m_contexts.begin(), m_contexts.end(),
                                 [&](const std::unique_ptr<CInspectorContext>& c) { return c.get() == context; });
    if (it == m_contexts.end())
        return;
    context->DetachAll();
    // Deleting a bar deletes the Office bar: one that other windows still show stays.
    if (std::unique_ptr<CCmdBar>& bar = context->Bar(); bar && BarInUse(*bar, context))
        m_sharedBars.push_back(std::move(bar));
    m_contexts.erase(it);
}

HRESULT CMyInspectorsEvents::OnTaskInspector(IDispatch*, IDispatch*) { return E_NOTIMPL; }
