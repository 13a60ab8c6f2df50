// HostObject: the base of every automation object of the client, on the platform's
// table-driven automation object. It adds what the client's objects have in common: a kind
// ("MailItem") by which the failure switch and a reader know it, its place in the live-object
// count, members declared by a line each, the client's errors, and, for an object that sources
// events, its connection points.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/session.h"
#include "qbwin/com_ptr.h"
#include "qbwin/connection_points.h"
#include "qbwin/dispatch_object.h"

namespace qbhost {

class HostObject : public qbwin::DispatchObject {
public:
    const std::string& Kind() const { return kind_; }
    Session& session() const { return *session_; }

    // Fires an event to every sink of the interface, synchronously; any DISPID may be fired.
    // CONNECT_E_NOCONNECTION when the object sources no such interface.
    qbwin::HRESULT Fire(const qbwin::IID& events, qbwin::DISPID id, const std::vector<qbwin::Variant>& args = {});
    std::size_t SinkCount(const qbwin::IID& events) const;

    // The host object behind an automation value or interface, when it is one of ours of type T.
    template <typename T>
    static T* From(qbwin::IUnknown* object)
    {
        return dynamic_cast<T*>(Own(object));
    }
    template <typename T>
    static T* From(const qbwin::VARIANT& value)
    {
        return value.vt == qbwin::VT_DISPATCH || value.vt == qbwin::VT_UNKNOWN ? From<T>(value.punkVal) : nullptr;
    }

    using Getter = std::function<qbwin::Variant()>;
    using Setter = std::function<qbwin::HRESULT(qbwin::DispatchCall&, const qbwin::Variant& value)>;

protected:
    HostObject(std::shared_ptr<Session> session, std::string kind);
    ~HostObject() override;

    // The put of a property kept in a plain field; the value arrives converted to its type.
    static Setter Assign(std::string& field);
    static Setter Assign(qbwin::LONG& field);
    static Setter Assign(bool& field);

    // A read-only property.
    void Get(std::string name, Getter get);
    // A property that takes a value of type (converted as automation converts it).
    void Property(std::string name, qbwin::VARTYPE type, Getter get, Setter put);
    // A method with its parameter types; the last optional ones may be left out.
    void Method(std::string name, std::vector<qbwin::VARTYPE> params, std::size_t optional,
                qbwin::DispatchHandler handler);

    // Any other member, as the table takes it.
    void Member(qbwin::DispatchMember member);

    // The client's failure of a call: DISP_E_EXCEPTION with the text and code in EXCEPINFO.
    static qbwin::HRESULT Fail(qbwin::DispatchCall& call, std::string_view description, qbwin::SCODE code);

    void OfferEvents(std::initializer_list<qbwin::IID> interfaces);
    qbwin::IUnknown* FindInterface(qbwin::REFIID iid) override;

    std::shared_ptr<Session> session_;

private:
    static HostObject* Own(qbwin::IUnknown* object);

    std::string kind_;
    std::unique_ptr<qbwin::ConnectionPoints> events_;
};

// A new reference to an object as an automation value; null gives Nothing.
qbwin::Variant ObjectValue(qbwin::IDispatch* object);
template <typename T>
qbwin::Variant ObjectValue(const qbwin::ComPtr<T>& object)
{
    return ObjectValue(static_cast<qbwin::IDispatch*>(object.Get()));
}
// The value as text, as automation converts it; empty for one that has none.
std::string TextOf(const qbwin::Variant& value);
// The value as a number (VT_I4 conversion); fallback for one that has none or was left out.
qbwin::LONG NumberOf(const qbwin::Variant& value, qbwin::LONG fallback = 0);
bool IsMissing(const qbwin::Variant& value);

}  // namespace qbhost
