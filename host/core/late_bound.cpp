#include "host/core/late_bound.h"

#include "qbwin/text.h"

namespace qbhost {

using namespace qbwin;

HRESULT CallByName(IDispatch* object, const std::string& name, WORD flags, const std::vector<Variant>& args,
                   Variant* result)
{
    if (!object)
        return E_POINTER;
    std::u16string wide = text::Utf8ToUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); FAILED(hr))
        return hr;
    std::vector<VARIANT> raw;  // the platform takes them last first
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        raw.push_back(it->Get());
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{raw.data(), put ? &named : nullptr, static_cast<UINT>(raw.size()), put ? 1u : 0u};
    EXCEPINFO exception{};
    Variant ignored;
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                      (result ? result : &ignored)->Put(), &exception, nullptr);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

}  // namespace qbhost
