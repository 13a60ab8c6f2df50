// The table-driven automation object: name lookup, argument checks, the call log.
#include "qbwin/dispatch_object.h"

#include <algorithm>

#include "qbwin/text.h"

namespace qbwin {

namespace {

constexpr WORD kPutKinds = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;

// What an argument declared as any value arrives as: the value itself, also when the caller
// passed it by reference.
VARTYPE ValueType(const Variant& arg)
{
    return static_cast<VARTYPE>(arg.Type() & ~VT_BYREF);
}

WORD ChooseKind(WORD flags, WORD kinds)
{
    const WORD usable = flags & kinds;
    for (const WORD kind : {DISPATCH_PROPERTYPUTREF, DISPATCH_PROPERTYPUT, DISPATCH_METHOD, DISPATCH_PROPERTYGET}) {
        if (usable & kind)
            return kind;
    }
    return 0;
}

const char* KindName(WORD kind)
{
    switch (kind) {
    case DISPATCH_METHOD: return "method";
    case DISPATCH_PROPERTYGET: return "get";
    case DISPATCH_PROPERTYPUT: return "put";
    case DISPATCH_PROPERTYPUTREF: return "putref";
    default: return "?";
    }
}

bool IsMissing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

// The named-argument rule for the chosen kind.
HRESULT CheckNamed(WORD kind, const DISPPARAMS& params)
{
    if (kind & kPutKinds)
        return params.cNamedArgs == 1 && params.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT ? S_OK
                                                                                          : DISP_E_PARAMNOTFOUND;
    return params.cNamedArgs == 0 ? S_OK : DISP_E_NONAMEDARGS;
}

}  // namespace

std::string DispatchCallRecord::Text() const
{
    std::string out = std::string(KindName(kind)) + " " + member + "(";
    for (std::size_t i = 0; i < args.size(); ++i)
        out += (i ? ", " : "") + args[i];
    return out + ")";
}

std::string DescribeArgument(const VARIANT& value)
{
    Variant v;
    if (FAILED(VariantCopyInd(v.Put(), &value)))
        return text::Format("<vt %u>", value.vt);
    const VARIANT& plain = v.Get();
    switch (plain.vt) {
    case VT_EMPTY: return "<empty>";
    case VT_NULL: return "<null>";
    case VT_BSTR: return "\"" + BstrToUtf8(plain.bstrVal) + "\"";
    case VT_DISPATCH:
    case VT_UNKNOWN: return plain.punkVal ? "<object>" : "<nothing>";
    case VT_ERROR:
        return IsMissing(plain) ? "<missing>" : text::Format("<error 0x%08X>", static_cast<unsigned>(plain.scode));
    default: {
        std::string out;
        return v.ToText(out, VARIANT_ALPHABOOL | VARIANT_NOVALUEPROP) ? out : text::Format("<vt %u>", plain.vt);
    }
    }
}

HRESULT DispatchObject::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    IUnknown* found = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch ||
        std::find(dispatchIids_.begin(), dispatchIids_.end(), iid) != dispatchIids_.end())
        found = static_cast<IDispatch*>(this);
    else
        found = FindInterface(iid);
    if (!found)
        return E_NOINTERFACE;
    found->AddRef();
    *out = found;
    return S_OK;
}

ULONG DispatchObject::AddRef() { return ++refs_; }

ULONG DispatchObject::Release()
{
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

IUnknown* DispatchObject::FindInterface(REFIID) { return nullptr; }

HRESULT DispatchObject::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT DispatchObject::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids)
        return E_POINTER;
    if (count == 0)
        return E_INVALIDARG;
    // Names after the first would be parameter names, which the table does not keep.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (!names[0])
        return E_POINTER;
    ids[0] = IdOf(text::Utf16ToUtf8(names[0]));
    return ids[0] != DISPID_UNKNOWN && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT DispatchObject::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* argError)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    const DispatchMember* member = Find(id);
    if (!member)
        return DISP_E_MEMBERNOTFOUND;
    if (!params || (params->cArgs && !params->rgvarg))
        return E_POINTER;
    if (params->cNamedArgs > params->cArgs || (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    const WORD kind = ChooseKind(flags, member->kinds);
    if (!kind)
        return DISP_E_MEMBERNOTFOUND;
    if (const HRESULT hr = CheckNamed(kind, *params); FAILED(hr))
        return hr;
    std::vector<Variant> args;
    if (const HRESULT hr = Collect(*member, kind, *params, args, argError); FAILED(hr))
        return hr;
    Log(*member, kind, *params);
    if (const auto failure = failures_.find(id); failure != failures_.end())
        return failure->second;
    if (!member->handler)
        return E_NOTIMPL;
    Variant value;
    DispatchCall call{id, kind, args, value, exception};
    const HRESULT hr = member->handler(call);
    if (SUCCEEDED(hr) && result && !(kind & kPutKinds)) {
        VariantClear(result);
        *result = value.Detach();
    }
    return hr;
}

HRESULT DispatchObject::Collect(const DispatchMember& member, WORD kind, const DISPPARAMS& params,
                                std::vector<Variant>& args, UINT* argError) const
{
    const bool put = kind & kPutKinds;
    const std::size_t positional = params.cArgs - params.cNamedArgs;
    const std::size_t total = member.params.size();
    if (positional > total || positional + member.optional < total)
        return DISP_E_BADPARAMCOUNT;
    // rgvarg holds the named value first, then the positional arguments last to first.
    auto slotOf = [&](std::size_t natural) { return static_cast<UINT>(params.cArgs - 1 - natural); };
    for (std::size_t i = 0; i < total; ++i) {
        const bool given = i < positional;
        Variant arg = given ? Variant::Copy(params.rgvarg[slotOf(i)]) : Variant::Missing();
        if (IsMissing(arg.Get())) {
            if (i + member.optional < total) {
                if (argError && given)
                    *argError = slotOf(i);
                return DISP_E_PARAMNOTOPTIONAL;
            }
        } else {
            const VARTYPE type = member.params[i];
            const HRESULT hr = VariantChangeType(&arg.Get(), &arg.Get(), 0, type == VT_VARIANT ? ValueType(arg) : type);
            if (FAILED(hr)) {
                if (argError)
                    *argError = slotOf(i);
                return DISP_E_TYPEMISMATCH;
            }
        }
        args.push_back(std::move(arg));
    }
    if (put) {
        Variant value = Variant::Copy(params.rgvarg[0]);
        if (const HRESULT hr = VariantChangeType(&value.Get(), &value.Get(), 0,
                                                 member.valueType == VT_VARIANT ? ValueType(value) : member.valueType);
            FAILED(hr)) {
            if (argError)
                *argError = 0;
            return DISP_E_TYPEMISMATCH;
        }
        args.push_back(std::move(value));
    }
    return S_OK;
}

void DispatchObject::Log(const DispatchMember& member, WORD kind, const DISPPARAMS& params)
{
    if (!logging_)
        return;
    // What the caller passed, before conversion: that is what a test wants to check.
    DispatchCallRecord record{member.name, kind, {}};
    for (UINT i = params.cArgs; i-- > 0;)
        record.args.push_back(DescribeArgument(params.rgvarg[i]));
    calls_.push_back(std::move(record));
}

DISPID DispatchObject::AddMember(DispatchMember member)
{
    if (const DISPID existing = IdOf(member.name); existing != DISPID_UNKNOWN && member.id == DISPID_UNKNOWN)
        member.id = existing;
    if (member.id == DISPID_UNKNOWN) {
        while (members_.count(nextId_))
            ++nextId_;
        member.id = nextId_++;
    }
    std::erase_if(members_, [&](const auto& entry) { return text::EqualsNoCase(entry.second.name, member.name); });
    const DISPID id = member.id;
    members_.insert_or_assign(id, std::move(member));
    return id;
}

DISPID DispatchObject::IdOf(std::string_view name) const
{
    for (const auto& [id, member] : members_) {
        if (text::EqualsNoCase(member.name, name))
            return id;
    }
    return DISPID_UNKNOWN;
}

bool DispatchObject::FailMember(std::string_view name, HRESULT result)
{
    const DISPID id = IdOf(name);
    if (id == DISPID_UNKNOWN)
        return false;
    if (result == S_OK)
        failures_.erase(id);
    else
        failures_[id] = result;
    return true;
}

HRESULT DispatchObject::Store(DispatchCall& call, Variant& slot)
{
    if (call.kind & kPutKinds)
        slot = call.args.back();
    else
        call.result = slot;
    return S_OK;
}

HRESULT DispatchObject::Raise(DispatchCall& call, std::string_view source, std::string_view description, SCODE code)
{
    if (call.exception) {
        EXCEPINFO& e = *call.exception;
        SysFreeString(e.bstrSource);
        SysFreeString(e.bstrDescription);
        SysFreeString(e.bstrHelpFile);
        e = EXCEPINFO{};
        e.bstrSource = BstrFromUtf8(source);
        e.bstrDescription = BstrFromUtf8(description);
        e.scode = code;
    }
    return DISP_E_EXCEPTION;
}

const DispatchMember* DispatchObject::Find(DISPID id) const
{
    const auto it = members_.find(id);
    return it == members_.end() ? nullptr : &it->second;
}

}  // namespace qbwin
