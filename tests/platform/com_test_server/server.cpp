// A minimal in-process server: one class, its factory, and the unload count.
#include <atomic>

#include "qbwin/com_object.h"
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
        AddMember({"Name", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {}, 0,
                   [this](DispatchCall& call) { return Store(call, name_); }});
        AddMember({"Add", DISPATCH_METHOD, {VT_I4, VT_I4}, 0, [](DispatchCall& call) {
                       call.result = Variant::I4(call.args[0].Get().lVal + call.args[1].Get().lVal);
                       return S_OK;
                   }});
    }
    ~Calculator() override { --g_users; }

private:
    Variant name_ = Variant::String("calc");
};

void Lock(bool locked) { locked ? ++g_users : --g_users; }

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return ClassFactory<Calculator, Lock>::Serve(comtest::kCalculatorClsid, clsid, iid, out);
}

extern "C" HRESULT DllCanUnloadNow() { return g_users == 0 ? S_OK : S_FALSE; }
