// DispatchObject: a late-bound automation object driven by a table of members, the base of
// our own objects (the host's object model, test doubles). Each member has a name (matched
// without regard to ASCII case), a DISPID, the kinds of call it takes (DISPATCH_METHOD,
// _PROPERTYGET, _PROPERTYPUT, _PROPERTYPUTREF), its parameter types and a handler.
//
// Invoke answers as the platform's automation does:
//  - an interface id other than IID_NULL: DISP_E_UNKNOWNINTERFACE;
//  - a DISPID not in the table, or no kind in the flags that the member takes:
//    DISP_E_MEMBERNOTFOUND;
//  - a put without its one named argument DISPID_PROPERTYPUT: DISP_E_PARAMNOTFOUND; named
//    arguments on any other call: DISP_E_NONAMEDARGS;
//  - too few or too many arguments: DISP_E_BADPARAMCOUNT; a required argument passed as
//    missing (VT_ERROR, DISP_E_PARAMNOTFOUND): DISP_E_PARAMNOTOPTIONAL;
//  - an argument that does not convert to its parameter's type: DISP_E_TYPEMISMATCH, with
//    its index in rgvarg in *argError;
//  - otherwise the handler's result (DISP_E_EXCEPTION with EXCEPINFO filled, see Raise).
// When the flags allow several kinds the member takes, a put by reference goes before a put,
// a put before a method, a method before a get.
//
// Handlers see the arguments in natural order (rgvarg reversed), converted to the declared
// types, by-reference ones as their values; left-out optional ones as Variant::Missing().
// A put's value comes last. For tests the object can log every call that reaches a member
// and make a member fail with a given HRESULT.
//
// Reference counted: it starts with no reference and the last Release deletes it.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qbwin/com.h"

namespace qbwin {

struct DispatchCall {
    DISPID id;
    WORD kind;  // the one kind chosen
    std::vector<Variant>& args;
    Variant& result;  // ignored for puts
    EXCEPINFO* exception;
};

using DispatchHandler = std::function<HRESULT(DispatchCall&)>;

struct DispatchMember {
    std::string name;
    WORD kinds = DISPATCH_METHOD;
    std::vector<VARTYPE> params;  // natural order; VT_VARIANT takes any value
    std::size_t optional = 0;     // how many trailing params may be left out
    DispatchHandler handler;
    DISPID id = DISPID_UNKNOWN;     // DISPID_UNKNOWN: the next free number from 1
    VARTYPE valueType = VT_VARIANT;  // the value of a put or put by reference
};

// One call as the log keeps it: the arguments the caller passed (before conversion), as
// text in natural order; a left-out optional one does not appear.
struct DispatchCallRecord {
    std::string member;
    WORD kind = 0;
    std::vector<std::string> args;

    // "method Add(1, \"two\")", "get Name()", "put Name(True)".
    std::string Text() const;
};

// An argument as the call log writes it: strings quoted, booleans True/False, objects
// "<object>" (or "<nothing>"), a left-out argument "<missing>".
std::string DescribeArgument(const VARIANT& value);

class DispatchObject : public IDispatch {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override;
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError) override;

    // The member's DISPID; a name or DISPID already taken replaces that member.
    DISPID AddMember(DispatchMember member);
    // DISPID_UNKNOWN for a name not in the table.
    DISPID IdOf(std::string_view name) const;

    void SetCallLog(bool on) { logging_ = on; }
    const std::vector<DispatchCallRecord>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    // Every call that reaches the member returns result (logged, handler not run); S_OK
    // removes the failure. False for a name not in the table.
    bool FailMember(std::string_view name, HRESULT result);

    // The handler of a property kept in slot: a put (or put by reference) stores its value,
    // a get answers a copy.
    static HRESULT Store(DispatchCall& call, Variant& slot);
    // Fills *exception (when given) and returns DISP_E_EXCEPTION.
    static HRESULT Raise(DispatchCall& call, std::string_view source, std::string_view description,
                         SCODE code = E_FAIL);

protected:
    DispatchObject() = default;
    virtual ~DispatchObject() = default;
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    // Interface ids answered with this IDispatch (a dual or an event interface).
    void AnswerAs(const IID& iid) { dispatchIids_.push_back(iid); }
    // Another interface the object offers: the pointer, not AddRef'd, or null.
    virtual IUnknown* FindInterface(REFIID iid);

private:
    const DispatchMember* Find(DISPID id) const;
    HRESULT Collect(const DispatchMember& member, WORD kind, const DISPPARAMS& params, std::vector<Variant>& args,
                    UINT* argError) const;
    void Log(const DispatchMember& member, WORD kind, const DISPPARAMS& params);

    std::atomic<ULONG> refs_{0};
    std::map<DISPID, DispatchMember> members_;
    std::map<DISPID, HRESULT> failures_;
    std::vector<IID> dispatchIids_;
    std::vector<DispatchCallRecord> calls_;
    bool logging_ = false;
    DISPID nextId_ = 1;
};

}  // namespace qbwin
