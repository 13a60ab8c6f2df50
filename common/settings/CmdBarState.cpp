#include "settings/CmdBarState.h"

#include "automation/Dispatcher.h"

using namespace qbwin;

HRESULT CCmdBarState::Apply(IDispatch* bar) const
{
    if (!bar)
        return E_POINTER;
    struct Field { LPCOLESTR name; std::int32_t value; };
    const Field fields[] = {{u"Top", Top}, {u"Left", Left}, {u"Position", Position}, {u"RowIndex", RowIndex}};
    for (const Field& field : fields) {
        const Variant value = Variant::I4(field.value);
        if (const HRESULT hr = CDispatcher::PutProperty(bar, field.name, &value.Get()); FAILED(hr))
            return hr;
    }
    const Variant hidden = Variant::I4(0);
    return CDispatcher::PutProperty(bar, u"Visible", &hidden.Get());
}
