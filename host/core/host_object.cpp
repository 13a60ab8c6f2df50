#include "host/core/host_object.h"

namespace qbhost {

using namespace qbwin;

namespace {

// Answered by our own objects only, so an object handed back to the client (a folder as a
// shortcut's target) is recognised as one of its own.
constexpr IID kHostObjectIid{0x51B0A7E2, 0x6C1D, 0x4E0B, {0x9A, 0x31, 0x7F, 0x0D, 0x52, 0xC8, 0x13, 0x64}};

constexpr const char* kSource = "Microsoft Outlook";

}  // namespace

HostObject::HostObject(std::shared_ptr<Session> session, std::string kind)
    : session_(std::move(session)), kind_(std::move(kind))
{
    session_->ObjectCreated();
}

HostObject::~HostObject() { session_->ObjectDestroyed(); }

void HostObject::Member(DispatchMember member)
{
    // The failure switch is asked on each call, after the call's own checks, as the object's
    // answer would be.
    member.handler = [this, name = member.name, handler = std::move(member.handler)](DispatchCall& call) {
        if (const auto failure = session_->FailureOf(kind_, name))
            return *failure;
        return handler(call);
    };
    AddMember(std::move(member));
}

void HostObject::Get(std::string name, Getter get)
{
    Member({std::move(name), DISPATCH_PROPERTYGET, {}, 0, [get = std::move(get)](DispatchCall& call) {
             call.result = get();
             return S_OK;
         }});
}

void HostObject::Property(std::string name, VARTYPE type, Getter get, Setter put)
{
    Member({std::move(name), DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {}, 0,
         [get = std::move(get), put = std::move(put)](DispatchCall& call) {
             if (call.kind == DISPATCH_PROPERTYPUT)
                 return put(call, call.args.back());
             call.result = get();
             return S_OK;
         },
         DISPID_UNKNOWN, type});
}

void HostObject::Method(std::string name, std::vector<VARTYPE> params, std::size_t optional, DispatchHandler handler)
{
    Member({std::move(name), DISPATCH_METHOD, std::move(params), optional, std::move(handler)});
}

HostObject::Setter HostObject::Assign(std::string& field)
{
    return [&field](DispatchCall&, const Variant& v) {
        field = BstrToUtf8(v.Get().bstrVal);
        return S_OK;
    };
}

HostObject::Setter HostObject::Assign(LONG& field)
{
    return [&field](DispatchCall&, const Variant& v) {
        field = v.Get().lVal;
        return S_OK;
    };
}

HostObject::Setter HostObject::Assign(bool& field)
{
    return [&field](DispatchCall&, const Variant& v) {
        field = v.Get().boolVal != VARIANT_FALSE;
        return S_OK;
    };
}

HRESULT HostObject::Fail(DispatchCall& call, std::string_view description, SCODE code)
{
    return Raise(call, kSource, description, code);
}

void HostObject::OfferEvents(std::initializer_list<IID> interfaces)
{
    events_ = std::make_unique<ConnectionPoints>(*this, interfaces);
}

HRESULT HostObject::Fire(const IID& events, DISPID id, const std::vector<Variant>& args)
{
    return events_ ? events_->Fire(events, id, args) : CONNECT_E_NOCONNECTION;
}

std::size_t HostObject::SinkCount(const IID& events) const { return events_ ? events_->SinkCount(events) : 0; }

IUnknown* HostObject::FindInterface(REFIID iid)
{
    if (iid == kHostObjectIid)
        return static_cast<IDispatch*>(this);
    if (iid == IID_IConnectionPointContainer && events_)
        return events_->Container();
    return nullptr;
}

HostObject* HostObject::Own(IUnknown* object)
{
    IDispatch* own = nullptr;
    if (!object || FAILED(object->QueryInterface(kHostObjectIid, reinterpret_cast<void**>(&own))) || !own)
        return nullptr;
    own->Release();  // the caller's reference keeps it
    return static_cast<HostObject*>(own);
}

Variant ObjectValue(IDispatch* object) { return Variant::Dispatch(object); }

std::string TextOf(const Variant& value)
{
    std::string out;
    return value.ToText(out) ? out : std::string();
}

LONG NumberOf(const Variant& value, LONG fallback)
{
    Variant number;
    if (IsMissing(value) || FAILED(VariantChangeType(number.Put(), &value.Get(), 0, VT_I4)))
        return fallback;
    return number.Get().lVal;
}

bool IsMissing(const Variant& value)
{
    return value.Type() == VT_ERROR && value.Get().scode == DISP_E_PARAMNOTFOUND;
}

}  // namespace qbhost
