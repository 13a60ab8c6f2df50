#include "EventHandler.h"

#include <utility>

using namespace qbwin;

CEventHandler::~CEventHandler()
{
    // The point's release of a sink that is being deleted directly by its owner must not
    // delete it a second time.
    AddRef();
    CEventHandler::Detach();
}

HRESULT CEventHandler::Advise(IUnknown* source)
{
    if (!source)
        return E_POINTER;
    ComPtr<IConnectionPointContainer> container;
    if (const HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()); FAILED(hr))
        return hr;
    ComPtr<IConnectionPoint> point;
    if (const HRESULT hr = container->FindConnectionPoint(GetEventIID(), point.Put()); FAILED(hr))
        return hr;
    DWORD cookie = 0;
    if (const HRESULT hr = point->Advise(static_cast<IDispatch*>(this), &cookie); FAILED(hr))
        return hr;
    m_pConnectionPoint = std::move(point);
    m_dwCookie = cookie;
    return S_OK;
}

void CEventHandler::Detach()
{
    // Cleared first: the point's reference may be the sink's last, and then this object is
    // gone when Unadvise returns.
    const ComPtr<IConnectionPoint> point = std::move(m_pConnectionPoint);
    const DWORD cookie = std::exchange(m_dwCookie, 0);
    if (point)
        point->Unadvise(cookie);
}
