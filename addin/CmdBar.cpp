#include "CmdBar.h"

#include <algorithm>

#include "CmdBtn.h"

using namespace qbwin;

namespace {

constexpr LONG kBarOnTop = 1;  // msoBarTop

}  // namespace

CCmdBar::~CCmdBar()
{
    if (m_pBar)
        CallMethod(m_pBar.Get(), u"Delete", 0, nullptr);
    m_pBar.Reset();
    m_buttons.clear();
}

HRESULT CCmdBar::Create(std::string_view name, IDispatch* owner)
{
    if (!owner || name.empty())
        return E_INVALIDARG;
    m_pOwner = owner;
    m_strName = name;

    Variant bars;
    if (const HRESULT hr = GetProperty(owner, u"CommandBars", bars.Put()); FAILED(hr))
        return hr;
    IDispatch* collection = ObjectIn(bars.Get());
    if (!collection)
        return E_POINTER;
    Variant barName = Variant::String(name);
    Variant bar;
    HRESULT hr = CallMethod(collection, u"Item", 1, &barName.Get(), bar.Put());
    if (FAILED(hr) || !ObjectIn(bar.Get())) {
        // Name, Position, MenuBar, Temporary: a bar that goes with the window.
        Variant position = Variant::I4(kBarOnTop), menuBar = Variant::Bool(false), temporary = Variant::Bool(true);
        VARIANT args[] = {temporary.Get(), menuBar.Get(), position.Get(), barName.Get()};
        hr = CallMethod(collection, u"Add", 4, args, bar.Put());
        if (FAILED(hr))
            return hr;
        if (!ObjectIn(bar.Get()))
            return E_FAIL;
    }
    m_pBar = ComPtr<IDispatch>(ObjectIn(bar.Get()));
    return hr;
}

HRESULT CCmdBar::AddButton(CCmdBtn* button)
{
    if (!button)
        return E_INVALIDARG;
    m_buttons.emplace_back(button);
    return S_OK;
}

void CCmdBar::RemoveButton(CCmdBtn* button)
{
    const auto it = std::find_if(m_buttons.begin(), m_buttons.end(),
                                 [button](const std::unique_ptr<CCmdBtn>& held) { return held.get() == button; });
    if (it != m_buttons.end()) {
        it->release();  // the creator owns it again
        m_buttons.erase(it);
    }
}

HRESULT CCmdBar::SetVisible(bool visible)
{
    if (!m_pBar)
        return E_POINTER;
    const Variant value = Variant::I4(visible ? 1 : 0);
    return PutProperty(m_pBar.Get(), u"Visible", &value.Get());
}
