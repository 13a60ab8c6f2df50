// A test add-in: an in-process server whose connection object offers the extensibility and
// the ribbon extensibility interfaces and writes every call it hears to its journal.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "host/addins/extensibility.h"
#include "qbwin/com_object.h"
#include "qbwin/connection_points.h"
#include "qbwin/dispatch_object.h"
#include "qbwin/picture.h"
#include "qbwin/registry.h"
#include "qbwin/text.h"
#include "test_addin.h"

using namespace qbwin;
using namespace qbhost;
using namespace testaddin;

namespace {

constexpr IID kInspectorsEvents{0x00063079, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kItemEvents{0x0006302B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr DISPID kNewInspector = 0xF001;
constexpr DISPID kItemClose = 0xF004;

constexpr const char* kCustomUI =
    R"(<customUI xmlns="http://schemas.microsoft.com/office/2006/01/customui"><ribbon><tabs>)"
    R"(<tab idMso="TabNewMailMessage"><group id="qbSendGroup" label="Signing">)"
    R"(<button id="qbSend" tag="send-tag" size="large" label="Send" getImage="GetImage" onAction="OnSend"/>)"
    R"(</group></tab><tab idMso="TabTasks"><group id="qbSyncGroup" label="Signing">)"
    R"(<button id="qbSync" tag="sync-tag" label="Sync" getImage="GetImage" onAction="OnSync"/>)"
    R"(<button id="qbStray" label="Stray" onAction="NoSuchCallback"/>)"
    R"(</group></tab></tabs></ribbon></customUI>)";
constexpr const char* kBadCustomUI =
    R"(<customUI xmlns="http://schemas.microsoft.com/office/2006/01/customui"><ribbon></customUI>)";

// The library must stay unloadable, so it holds no symbol the loader makes unique: no odr-use
// of the platform's inline hive constants, no std::to_string.
constexpr HKEY kUserHive = HKEY_CURRENT_USER;

std::string Decimal(long n)
{
    char text[24];
    std::snprintf(text, sizeof text, "%ld", n);
    return text;
}

// Objects and locks alive; the library may go when none is.
std::atomic<long> g_users{0};

void Journal(const std::string& line)
{
    RegKey key;
    if (key.Create(kUserHive, kJournalKey, "", KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return;
    DWORD size = 0;
    DWORD type = REG_NONE;
    std::string text;
    if (RegQueryValueEx(key.get(), "Journal", &type, nullptr, &size) == ERROR_SUCCESS) {
        text.resize(size);
        if (RegQueryValueEx(key.get(), "Journal", &type, reinterpret_cast<std::uint8_t*>(text.data()), &size) !=
            ERROR_SUCCESS)
            size = 0;
        text.resize(size);
    }
    text += line + "\n";
    RegSetValueEx(key.get(), "Journal", REG_SZ, reinterpret_cast<const std::uint8_t*>(text.data()),
                  static_cast<DWORD>(text.size()));
}

HRESULT Call(IDispatch* object, const char* name, WORD kind, Variant& result)
{
    if (!object)
        return E_POINTER;
    std::u16string wide = text::Utf8ToUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); FAILED(hr))
        return hr;
    DISPPARAMS none;
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &none, result.Put(), nullptr, nullptr);
}

std::string TextOf(IDispatch* object, const char* name)
{
    Variant value;
    std::string text;
    if (FAILED(Call(object, name, DISPATCH_PROPERTYGET, value)) || !value.ToText(text))
        return "<" + std::string(name) + " failed>";
    return text;
}

// One connection to a source's point, undone at shut-down.
struct Connection {
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
};

HRESULT Advise(IDispatch* source, const IID& events, IUnknown* sink, std::vector<Connection>& connections)
{
    ComPtr<IConnectionPointContainer> container;
    Connection connection;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    if (SUCCEEDED(hr))
        hr = container->FindConnectionPoint(events, connection.point.Put());
    if (SUCCEEDED(hr))
        hr = connection.point->Advise(sink, &connection.cookie);
    if (SUCCEEDED(hr))
        connections.push_back(std::move(connection));
    return hr;
}

class Sink final : public DispatchObject {
public:
    Sink(const IID& events, DISPID id, std::vector<VARTYPE> params, DispatchHandler handler)
    {
        ++g_users;
        AnswerAs(events);
        AddMember({"Event", DISPATCH_METHOD, std::move(params), 0, std::move(handler), id});
    }
    ~Sink() override { --g_users; }
};

enum class Behaviour { Normal, RefusesConnection, BadUi };

const char* ProgIdOf(Behaviour behaviour)
{
    switch (behaviour) {
    case Behaviour::RefusesConnection:
        return kRefusingProgId;
    case Behaviour::BadUi:
        return kBadUiProgId;
    default:
        return kAddinProgId;
    }
}

// The ribbon's callbacks, by name; both IDispatch parts of the add-in answer through it.
class Callbacks final : public DispatchObject {
public:
    explicit Callbacks(std::string progId) : progId_(std::move(progId))
    {
        AddMember({"OnSend", DISPATCH_METHOD, {VT_DISPATCH}, 0, [this](DispatchCall& call) { return Clicked(call); }});
        AddMember({"OnSync", DISPATCH_METHOD, {VT_DISPATCH}, 0, [this](DispatchCall& call) { return Clicked(call); }});
        AddMember({"GetImage", DISPATCH_METHOD, {VT_DISPATCH}, 0, [this](DispatchCall& call) {
                       Journal(progId_ + " GetImage " + TextOf(call.args[0].Get().pdispVal, "Id"));
                       return Picture(call.result);
                   }});
    }

private:
    HRESULT Clicked(DispatchCall& call)
    {
        IDispatch* control = call.args[0].Get().pdispVal;
        Variant context;
        const bool hasContext = SUCCEEDED(Call(control, "Context", DISPATCH_PROPERTYGET, context)) &&
                                context.Type() == VT_DISPATCH && context.Get().pdispVal;
        const std::string name = call.id == IdOf("OnSend") ? "OnSend" : "OnSync";
        Journal(progId_ + " " + name + " " + TextOf(control, "Id") + " " + TextOf(control, "Tag") +
                (hasContext ? " in a window" : " without a window"));
        return S_OK;
    }

    static HRESULT Picture(Variant& result)
    {
        std::vector<std::uint32_t> bits(kImageSide * kImageSide);
        for (int y = 0; y < kImageSide; ++y) {
            for (int x = 0; x < kImageSide; ++x)
                bits[y * kImageSide + x] = x < kImageSide / 2 ? 0xFFFF0000u : 0xFF0000FFu;  // BGRA
        }
        PICTDESC desc;
        desc.picType = PICTYPE_BITMAP;
        desc.bmp.hbitmap = CreateBitmap(kImageSide, kImageSide, 1, 32, bits.data());
        IDispatch* picture = nullptr;
        if (const HRESULT hr = OleCreatePictureIndirect(&desc, IID_IDispatch, 1, reinterpret_cast<void**>(&picture));
            FAILED(hr)) {
            DeleteObject(desc.bmp.hbitmap);
            return hr;
        }
        result = Variant::Dispatch(picture);
        picture->Release();
        return S_OK;
    }

    std::string progId_;
};

class TestAddin final : public IDTExtensibility2, public IRibbonExtensibility {
public:
    explicit TestAddin(Behaviour behaviour)
        : behaviour_(behaviour), progId_(ProgIdOf(behaviour)), callbacks_(new Callbacks(progId_))
    {
        ++g_users;
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IDTExtensibility2)
            *out = static_cast<IDTExtensibility2*>(this);
        else if (iid == IID_IRibbonExtensibility) {
            Journal(progId_ + " QueryInterface IRibbonExtensibility");
            *out = static_cast<IRibbonExtensibility*>(this);
        } else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0) {
            Journal(progId_ + " Released");
            delete this;
        }
        return left;
    }

    HRESULT GetTypeInfoCount(UINT* count) override { return callbacks_->GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override
    {
        return callbacks_->GetTypeInfo(index, locale, out);
    }
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override
    {
        return callbacks_->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError) override
    {
        return callbacks_->Invoke(member, iid, locale, flags, params, result, exception, argError);
    }

    HRESULT OnConnection(IDispatch* application, ext_ConnectMode mode, IDispatch* instance, SAFEARRAY**) override
    {
        Journal(progId_ + " OnConnection " + Decimal(mode) + " " + TextOf(instance, "ProgId"));
        if (behaviour_ == Behaviour::RefusesConnection)
            return E_ACCESSDENIED;
        application_ = ComPtr<IDispatch>(application);
        return S_OK;
    }
    HRESULT OnDisconnection(ext_DisconnectMode mode, SAFEARRAY**) override
    {
        Journal(progId_ + " OnDisconnection " + Decimal(mode));
        Unhook();
        application_.Reset();
        return S_OK;
    }
    HRESULT OnAddInsUpdate(SAFEARRAY**) override
    {
        Journal(progId_ + " OnAddInsUpdate");
        return S_OK;
    }
    HRESULT OnStartupComplete(SAFEARRAY**) override
    {
        Journal(progId_ + " OnStartupComplete");
        Variant inspectors;
        if (SUCCEEDED(Call(application_.Get(), "Inspectors", DISPATCH_PROPERTYGET, inspectors)) &&
            inspectors.Type() == VT_DISPATCH)
            Advise(inspectors.Get().pdispVal, kInspectorsEvents, NewInspectorSink().Get(), connections_);
        return S_OK;
    }
    HRESULT OnBeginShutdown(SAFEARRAY**) override
    {
        Journal(progId_ + " OnBeginShutdown");
        Unhook();
        return S_OK;
    }

    HRESULT GetCustomUI(BSTR ribbonId, BSTR* xml) override
    {
        if (!xml)
            return E_POINTER;
        Journal(progId_ + " GetCustomUI " + BstrToUtf8(ribbonId));
        *xml = BstrFromUtf8(behaviour_ == Behaviour::BadUi ? kBadCustomUI : kCustomUI);
        return *xml ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~TestAddin() { --g_users; }

    // NewInspector(Inspector): the window's item class; the item's Close is followed too.
    ComPtr<IDispatch> NewInspectorSink()
    {
        return ComPtr<IDispatch>(new Sink(kInspectorsEvents, kNewInspector, {VT_DISPATCH}, [this](DispatchCall& call) {
            Variant item;
            if (FAILED(Call(call.args[0].Get().pdispVal, "CurrentItem", DISPATCH_PROPERTYGET, item)) ||
                item.Type() != VT_DISPATCH)
                return S_OK;
            const std::string itemClass = TextOf(item.Get().pdispVal, "Class");
            Journal(progId_ + " NewInspector " + itemClass);
            const ComPtr<IDispatch> close(new Sink(kItemEvents, kItemClose, {VT_BOOL}, [this](DispatchCall&) {
                Journal(progId_ + " Close");
                return S_OK;
            }));
            Advise(item.Get().pdispVal, kItemEvents, close.Get(), connections_);
            return S_OK;
        }));
    }

    void Unhook()
    {
        for (Connection& connection : connections_)
            connection.point->Unadvise(connection.cookie);
        connections_.clear();
    }

    std::atomic<ULONG> refs_{0};
    Behaviour behaviour_;
    std::string progId_;
    ComPtr<Callbacks> callbacks_;
    ComPtr<IDispatch> application_;
    std::vector<Connection> connections_;
};

class Factory final : public ComObject<IClassFactory, IID_IClassFactory> {
public:
    explicit Factory(Behaviour behaviour) : behaviour_(behaviour) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        const ComPtr<IDTExtensibility2> addin(new TestAddin(behaviour_));
        return addin->QueryInterface(iid, out);
    }
    HRESULT LockServer(BOOL lock) override
    {
        lock ? ++g_users : --g_users;
        return S_OK;
    }

private:
    Behaviour behaviour_;
};

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    Behaviour behaviour;
    if (clsid == kAddinClsid)
        behaviour = Behaviour::Normal;
    else if (clsid == kRefusingClsid)
        behaviour = Behaviour::RefusesConnection;
    else if (clsid == kBadUiClsid)
        behaviour = Behaviour::BadUi;
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    const ComPtr<IClassFactory> factory(new Factory(behaviour));
    return factory->QueryInterface(iid, out);
}

extern "C" HRESULT DllCanUnloadNow()
{
    const HRESULT answer = g_users == 0 ? S_OK : S_FALSE;
    Journal(std::string("library DllCanUnloadNow ") + (answer == S_OK ? "S_OK" : "S_FALSE"));
    return answer;
}
