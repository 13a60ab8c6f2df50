#include "MarkItem.h"

#include "automation/Dispatcher.h"

using namespace qbwin;

namespace {

constexpr LONG kYesNoProperty = 6;  // olYesNo

}  // namespace

HRESULT MarkItem(IDispatch* item)
{
    Variant properties;
    if (const HRESULT hr = CDispatcher::GetProperty(item, u"UserProperties", properties.Put()); FAILED(hr))
        return hr;
    IDispatch* collection = CDispatcher::ObjectIn(properties.Get());
    if (!collection)
        return E_POINTER;

    Variant name = Variant::String("Quillbrook");
    Variant property;
    HRESULT hr = CDispatcher::CallMethod(collection, u"Item", 1, &name.Get(), property.Put());
    if (FAILED(hr) || !CDispatcher::ObjectIn(property.Get())) {
        Variant type = Variant::I4(kYesNoProperty);
        VARIANT args[] = {type.Get(), name.Get()};
        hr = CDispatcher::CallMethod(collection, u"Add", 2, args, property.Put());
        if (FAILED(hr))
            return hr;
    }
    IDispatch* found = CDispatcher::ObjectIn(property.Get());
    if (!found)
        return E_FAIL;  // an Add that answered without a property stored nothing
    const Variant yes = Variant::Bool(true);
    return CDispatcher::PutProperty(found, u"Value", &yes.Get());
}
