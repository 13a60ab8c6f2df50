// Reading and writing one member of an automation object as text, a number or any value,
// through the dispatcher. A value of the wrong kind is a type mismatch, never a default.
#pragma once

#include <string>

#include "automation/Dispatcher.h"
#include "qbwin/variant.h"

inline qbwin::HRESULT GetMemberText(qbwin::IDispatch* object, qbwin::LPCOLESTR name, std::string& out)
{
    qbwin::Variant value;
    if (const qbwin::HRESULT hr = CDispatcher::GetProperty(object, name, value.Put()); qbwin::FAILED(hr))
        return hr;
    return value.ToText(out) ? qbwin::S_OK : qbwin::DISP_E_TYPEMISMATCH;
}

inline qbwin::HRESULT GetMemberAs(qbwin::IDispatch* object, qbwin::LPCOLESTR name, qbwin::VARTYPE type,
                                  qbwin::Variant& out)
{
    qbwin::Variant value;
    if (const qbwin::HRESULT hr = CDispatcher::GetProperty(object, name, value.Put()); qbwin::FAILED(hr))
        return hr;
    return qbwin::VariantChangeType(out.Put(), &value.Get(), 0, type);
}

inline qbwin::HRESULT PutMember(qbwin::IDispatch* object, qbwin::LPCOLESTR name, const qbwin::Variant& value)
{
    return CDispatcher::PutProperty(object, name, &value.Get());
}
