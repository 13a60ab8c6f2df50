#include "ItemEvents.h"

#include "InspectorsEvents.h"

using namespace qbwin;

namespace {

// ItemEvents
const IID IID_ItemEvents{0x0006302B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr DISPID kClose = 0xF004;

const CEventEntry kItemEvents[] = {
    {kClose, 1, "Close"},
    {0, 0, nullptr},
};

}  // namespace

CItemEvents::CItemEvents(CInspectorContext* context) : CEventHandler(kItemEvents), m_pContext(context) {}

REFIID CItemEvents::GetEventIID() const { return IID_ItemEvents; }

HRESULT CItemEvents::Attach(IUnknown* item) { return Advise(item); }

HRESULT CItemEvents::OnEvent(DISPID id, DISPPARAMS*)
{
    // The window is closing: its record, and with it this sink's last reference but the
    // source's, goes now. Nothing of this object is touched after it.
    if (id == kClose && m_pContext)
        m_pContext->WindowClosed();
    return S_OK;
}
