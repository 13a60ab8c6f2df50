#include "automation/Dispatcher.h"

#include "qbwin/variant.h"

using namespace qbwin;

namespace {

// The text type of a user property (olText).
constexpr LONG kTextProperty = 1;

bool PutsByReference(VARTYPE type)
{
    return type == VT_UNKNOWN || type == VT_DISPATCH || (type & (VT_ARRAY | VT_BYREF)) != 0;
}

Variant WideText(LPCOLESTR text)
{
    VARIANT raw{};
    raw.vt = VT_BSTR;
    raw.bstrVal = SysAllocString(text);
    return Variant::Attach(raw);
}

}  // namespace

IDispatch* CDispatcher::ObjectIn(const VARIANT& value)
{
    return value.vt == VT_DISPATCH ? value.pdispVal : nullptr;
}

HRESULT CDispatcher::LookUp(IDispatch* object, LPCOLESTR name, DISPID& id)
{
    if (!object || !name)
        return E_POINTER;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
}

HRESULT CDispatcher::Invoke(IDispatch* object, DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result)
{
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

HRESULT CDispatcher::GetProperty(IDispatch* object, LPCOLESTR name, VARIANT* result)
{
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = LookUp(object, name, id); FAILED(hr))
        return hr;
    DISPPARAMS none;
    return Invoke(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, result);
}

HRESULT CDispatcher::PutProperty(IDispatch* object, LPCOLESTR name, const VARIANT* value)
{
    if (!value)
        return E_POINTER;
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = LookUp(object, name, id); FAILED(hr))
        return hr;
    // A shallow copy: the callee only reads its arguments, the value stays the caller's.
    VARIANT arg = *value;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    if (PutsByReference(value->vt) &&
        SUCCEEDED(Invoke(object, id, DISPATCH_PROPERTYPUTREF | DISPATCH_METHOD, params, nullptr)))
        return S_OK;
    return Invoke(object, id, DISPATCH_PROPERTYPUT | DISPATCH_METHOD, params, nullptr);
}

HRESULT CDispatcher::CallMethod(IDispatch* object, LPCOLESTR name, UINT argCount, VARIANT* args, VARIANT* result)
{
    if (argCount && !args)
        return E_POINTER;
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = LookUp(object, name, id); FAILED(hr))
        return hr;
    DISPPARAMS params{args, nullptr, argCount, 0};
    const HRESULT hr = Invoke(object, id, DISPATCH_METHOD, params, result);
    // Only a member that is no method gets the second try: a method that ran and failed may
    // have done part of its work, and must not run twice.
    if (hr != DISP_E_MEMBERNOTFOUND)
        return hr;
    return Invoke(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, params, result);
}

HRESULT CDispatcher::AddUserProperty(IDispatch* properties, LPCOLESTR name, bool toFolder, VARIANT* result)
{
    VariantClear(result);
    Variant natural[] = {WideText(name), Variant::I4(kTextProperty), Variant::Bool(toFolder)};
    VARIANT args[] = {natural[2].Get(), natural[1].Get(), natural[0].Get()};
    return CallMethod(properties, u"Add", 3, args, result);
}

HRESULT CDispatcher::FindUserProperty(VARIANT* result, IDispatch* item, LPCOLESTR name, BOOL addToFolder,
                                      BOOL addWhenMissing)
{
    if (!result || !name)
        return E_POINTER;
    Variant properties;
    if (const HRESULT hr = GetProperty(item, u"UserProperties", properties.Put()); FAILED(hr))
        return hr;
    IDispatch* collection = ObjectIn(properties.Get());

    Variant natural[] = {WideText(name), Variant::Bool(true)};  // the name, custom properties only
    VARIANT args[] = {natural[1].Get(), natural[0].Get()};
    HRESULT hr = CallMethod(collection, u"Find", 2, args, result);
    if (!addWhenMissing || (SUCCEEDED(hr) && ObjectIn(*result)))
        return hr;
    // Folder fields are refused where the folder does not allow them; the item alone then.
    if (addToFolder && SUCCEEDED(hr = AddUserProperty(collection, name, true, result)))
        return hr;
    return AddUserProperty(collection, name, false, result);
}

HRESULT CDispatcher::SetUserProperty(IDispatch* item, LPCOLESTR name, std::string_view text)
{
    Variant property;
    if (const HRESULT hr = FindUserProperty(property.Put(), item, name, true, true); FAILED(hr))
        return hr;
    IDispatch* found = ObjectIn(property.Get());
    // An Add that answers success without a property has stored nothing.
    if (!found)
        return E_FAIL;
    const Variant value = Variant::String(text);
    if (const HRESULT hr = PutProperty(found, u"Value", &value.Get()); FAILED(hr))
        return hr;
    return CallMethod(item, u"Save", 0, nullptr);
}

HRESULT CDispatcher::GetUserProperty(IDispatch* item, LPCOLESTR name, std::string& text)
{
    Variant property;
    if (const HRESULT hr = FindUserProperty(property.Put(), item, name, false, false); FAILED(hr))
        return hr;
    IDispatch* found = ObjectIn(property.Get());
    if (!found)
        return S_OK;
    Variant value;
    if (const HRESULT hr = GetProperty(found, u"Value", value.Put()); FAILED(hr))
        return hr;
    Variant asText;
    if (const HRESULT hr = VariantChangeType(asText.Put(), &value.Get(), 0, VT_BSTR); FAILED(hr))
        return hr;
    text = BstrToUtf8(asText.Get().bstrVal);
    return S_OK;
}
