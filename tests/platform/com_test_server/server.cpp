// A minimal in-process server: one class, its factory, and the unload count.
#include <atomic>

#include "qbwin/com_object.h"
#include "qbwin/com_ptr.h"
#include "qbwin/dispatch_object.h"
#include "server.h"

using namespace qbwin;

namespace {

// Live objects and server locks; the library may go when both are zero.
std::atomic<long> g_users{0};

class Calculator final : public DispatchObject {
public:
    Calculator()
    {
        ++g_users;
        AddMember({"Name", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {}, 0, [this](DispatchCall& call) {
                       if (call.kind == DISPATCH_PROPERTYPUT)
                           name_ = call.args[0];
                       else
                           call.result = name_;
                       return S_OK;
                   }});
        AddMember({"Add", DISPATCH_METHOD, {VT_I4, VT_I4}, 0, [](DispatchCall& call) {
                       call.result = Variant::I4(call.args[0].Get().lVal + call.args[1].Get().lVal);
                       return S_OK;
                   }});
    }
    ~Calculator() override { --g_users; }

private:
    Variant name_ = Variant::String("calc");
};

class Factory final : public ComObject<IClassFactory, IID_IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComPtr<IDispatch> object(new Calculator);
        return object->QueryInterface(iid, out);
    }
    HRESULT LockServer(BOOL lock) override
    {
        lock ? ++g_users : --g_users;
        return S_OK;
    }
};

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != comtest::kCalculatorClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    ComPtr<IClassFactory> factory(new Factory);
    return factory->QueryInterface(iid, out);
}

extern "C" HRESULT DllCanUnloadNow() { return g_users == 0 ? S_OK : S_FALSE; }
