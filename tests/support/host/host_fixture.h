// The host tests' common ground: a fresh profile with a started client (optionally on the
// example mailbox and address book), late-bound calls with the exact flags a caller passes,
// and a check that every reference a test took was given back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "qbwin/com_ptr.h"
#include "qbwin/dispatch_object.h"
#include "support/fresh_profile.h"

namespace hosttest {

using qbwin::ComPtr;
using qbwin::HRESULT;
using qbwin::IDispatch;
using qbwin::Variant;

inline constexpr qbwin::WORD kGet = qbwin::DISPATCH_PROPERTYGET;
inline constexpr qbwin::WORD kMethod = qbwin::DISPATCH_METHOD;
inline constexpr qbwin::WORD kPut = qbwin::DISPATCH_PROPERTYPUT;
inline constexpr qbwin::WORD kPutRef = qbwin::DISPATCH_PROPERTYPUTREF;

// Looks the name up and invokes with the arguments given in natural order.
HRESULT Invoke(IDispatch* object, const std::string& name, qbwin::WORD flags, const std::vector<Variant>& args = {},
               Variant* result = nullptr);
// A get (METHOD|PROPERTYGET, as callers ask) that must succeed.
Variant Get(IDispatch* object, const std::string& name, const std::vector<Variant>& args = {});
// The same for a member that answers an object.
ComPtr<IDispatch> Object(IDispatch* object, const std::string& name, const std::vector<Variant>& args = {});
HRESULT Put(IDispatch* object, const std::string& name, const Variant& value, qbwin::WORD flags = kPut);
std::string Text(const Variant& value);
qbwin::LONG Number(const Variant& value);
inline Variant Str(const std::string& text) { return Variant::String(text); }
inline Variant I4(qbwin::LONG n) { return Variant::I4(n); }

// The example mailbox and address book copied into the profile.
void InstallExamples(const std::string& profileDir);
std::string ExamplePath(const std::string& name);

class HostTest : public qbtest::ProfileTest {
protected:
    void StartHost(qbhost::HostOptions options = {});
    // Quits and starts a new client, a fresh object graph, on the same profile.
    void Restart(qbhost::HostOptions options = {});
    void TearDown() override;

    IDispatch* App() const { return host_->AppDispatch(); }
    ComPtr<IDispatch> NameSpace() const { return Object(App(), "GetNamespace", {Str("MAPI")}); }
    ComPtr<IDispatch> DefaultFolder(qbwin::LONG number) const
    {
        return Object(NameSpace().Get(), "GetDefaultFolder", {I4(number)});
    }
    // The folder's item at a 1-based index.
    ComPtr<IDispatch> ItemAt(qbwin::LONG folder, qbwin::LONG index) const
    {
        return Object(Object(DefaultFolder(folder).Get(), "Items").Get(), "Item", {I4(index)});
    }

    std::unique_ptr<qbhost::Host> host_;
};

}  // namespace hosttest
