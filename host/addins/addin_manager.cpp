#include "host/addins/addin_manager.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "host/core/events.h"
#include "host/outlook/application.h"
#include "host/outlook/inspectors.h"
#include "host/outlook/item.h"
#include "host/store/records.h"
#include "qbwin/text.h"

namespace qbhost {

using namespace qbwin;

namespace {

// The number after the last "." of Outlook.Application.<n>.
int MajorVersion(std::string_view curVer)
{
    const auto dot = curVer.rfind('.');
    int version = 0;
    if (dot == std::string_view::npos ||
        std::from_chars(curVer.data() + dot + 1, curVer.data() + curVer.size(), version).ec != std::errc())
        return 11;
    return version;
}

// The client's entry for a connected add-in, handed to it with OnConnection.
class ComAddIn final : public HostObject {
public:
    ComAddIn(std::shared_ptr<Session> session, const AddinKey& key, REFCLSID clsid)
        : HostObject(std::move(session), "COMAddIn")
    {
        Get("ProgId", [progId = key.progId] { return Variant::String(progId); });
        Get("Description", [name = key.friendlyName] { return Variant::String(name); });
        Get("Guid", [guid = FormatGuid(clsid)] { return Variant::String(guid); });
        Get("Connect", [] { return Variant::Bool(true); });
    }
};

}  // namespace

std::string_view RibbonIdOf(const ItemRecord& item)
{
    switch (item.itemClass) {
    case kClassMail: {
        const auto sent = item.properties.find("Sent");
        const bool wasSent = sent != item.properties.end() && sent->second.Type() == VT_BOOL &&
                             sent->second.Get().boolVal != VARIANT_FALSE;
        return wasSent ? kMailReadRibbon : kMailComposeRibbon;
    }
    case kClassTask:
        return kTaskRibbon;
    case kClassContact:
        return kContactRibbon;
    default:
        return {};
    }
}

namespace {

// Shows the ribbon of each new item window before the add-ins hear of the window.
class WindowWatcher final : public DispatchObject {
public:
    explicit WindowWatcher(Ribbon& ribbon)
    {
        AnswerAs(IID_InspectorsEvents);
        AddMember({"NewInspector", DISPATCH_METHOD, {VT_DISPATCH}, 0,
                   [&ribbon](DispatchCall& call) {
                       if (const Inspector* window = HostObject::From<Inspector>(call.args[0].Get())) {
                           if (const std::string_view id = RibbonIdOf(window->Item().Record()); !id.empty())
                               ribbon.Show(id);
                       }
                       return S_OK;
                   },
                   kNewInspector});
    }
};

}  // namespace

AddinManager::AddinManager(std::shared_ptr<Session> session, Application& application)
    : session_(std::move(session)), application_(application), version_(MajorVersion(session_->Options().curVer)),
      ribbon_(session_, reports_)
{
}

AddinManager::~AddinManager() { ShutDown(); }

void AddinManager::Start()
{
    std::vector<AddinKey> keys = ReadAddinKeys("Outlook");
    std::erase_if(keys, [](const AddinKey& key) { return !key.LoadsAtStartup(); });
    if (keys.empty())
        return;
    if (const HRESULT hr = CoInitialize(nullptr); FAILED(hr)) {
        for (const AddinKey& key : keys)
            Report(key.progId, hr, "COM cannot be started");
        return;
    }
    comInitialized_ = true;
    for (const AddinKey& key : keys)
        Connect(key);
    UpdateAll();
    if (!ribbon_.Empty()) {
        WatchWindows();
        if (version_ >= 14 && application_.ActiveExplorer())
            ribbon_.Show(kExplorerRibbon);
    }
    for (const Addin& addin : std::vector<Addin>(addins_)) {
        SAFEARRAY* custom = nullptr;
        if (const HRESULT hr = addin.object->OnStartupComplete(&custom); FAILED(hr))
            Report(addin.progId, hr, "OnStartupComplete failed");
    }
}

void AddinManager::Connect(const AddinKey& key)
{
    const std::u16string progId = text::Utf8ToUtf16(key.progId);
    CLSID clsid{};
    if (const HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid); FAILED(hr)) {
        Report(key.progId, hr, "the ProgID names no registered class");
        return;
    }
    Addin addin{key.progId, {}, {}};
    if (const HRESULT hr = CreateInstance(clsid, CLSCTX_INPROC_SERVER, IID_IDTExtensibility2, addin.object);
        FAILED(hr)) {
        const bool unloadable = hr == CO_E_DLLNOTFOUND || hr == CO_E_ERRORINDLL;
        Report(key.progId, hr, unloadable ? "its library cannot be loaded" : "its connection object cannot be created");
        return;
    }
    addin.instance = ComPtr<IDispatch>(new ComAddIn(session_, key, clsid));
    SAFEARRAY* custom = nullptr;
    if (const HRESULT hr = addin.object->OnConnection(&application_, ext_cm_Startup,
                                                      addin.instance.Get(), &custom);
        FAILED(hr)) {
        Report(key.progId, hr, "OnConnection failed; the add-in is not loaded");
        return;
    }
    if (version_ >= 12) {
        ComPtr<IRibbonExtensibility> ribbon;
        if (SUCCEEDED(addin.object.QueryInterface(IID_IRibbonExtensibility, ribbon)))
            ribbon_.Add(key.progId, std::move(ribbon));
    }
    addins_.push_back(std::move(addin));
}

void AddinManager::UpdateAll()
{
    for (const Addin& addin : std::vector<Addin>(addins_)) {
        SAFEARRAY* custom = nullptr;
        if (const HRESULT hr = addin.object->OnAddInsUpdate(&custom); FAILED(hr))
            Report(addin.progId, hr, "OnAddInsUpdate failed");
    }
}

HRESULT AddinManager::Disconnect(std::string_view progId)
{
    const auto it = std::find_if(addins_.begin(), addins_.end(),
                                 [&](const Addin& a) { return text::EqualsNoCase(a.progId, progId); });
    if (it == addins_.end())
        return S_FALSE;
    const Addin addin = std::move(*it);
    addins_.erase(it);
    ribbon_.Remove(addin.progId);
    SAFEARRAY* custom = nullptr;
    const HRESULT hr = addin.object->OnDisconnection(ext_dm_UserClosed, &custom);
    if (FAILED(hr))
        Report(addin.progId, hr, "OnDisconnection failed");
    UpdateAll();
    return hr;
}

void AddinManager::ShutDown()
{
    std::vector<Addin> closing = std::exchange(addins_, {});
    for (const Addin& addin : closing) {
        SAFEARRAY* custom = nullptr;
        if (const HRESULT hr = addin.object->OnBeginShutdown(&custom); FAILED(hr))
            Report(addin.progId, hr, "OnBeginShutdown failed");
    }
    StopWatching();
    ribbon_.Clear();
    for (const Addin& addin : closing) {
        SAFEARRAY* custom = nullptr;
        if (const HRESULT hr = addin.object->OnDisconnection(ext_dm_HostShutdown, &custom); FAILED(hr))
            Report(addin.progId, hr, "OnDisconnection failed");
    }
    if (!comInitialized_)
        return;
    comInitialized_ = false;
    // The add-ins' last references go before their libraries are asked whether they may go.
    closing.clear();
    CoFreeUnusedLibraries();
    CoUninitialize();
}

std::vector<std::string> AddinManager::Connected() const
{
    std::vector<std::string> progIds;
    for (const Addin& addin : addins_)
        progIds.push_back(addin.progId);
    return progIds;
}

void AddinManager::WatchWindows()
{
    ComPtr<IConnectionPointContainer> container;
    IDispatch* inspectors = &application_.AllInspectors();
    if (FAILED(inspectors->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) ||
        FAILED(container->FindConnectionPoint(IID_InspectorsEvents, windows_.Put())))
        return;
    const ComPtr<IDispatch> watcher(new WindowWatcher(ribbon_));
    if (FAILED(windows_->Advise(watcher.Get(), &windowsCookie_)))
        windows_.Reset();
}

void AddinManager::StopWatching()
{
    if (windows_)
        windows_->Unadvise(windowsCookie_);
    windows_.Reset();
}

void AddinManager::Report(const std::string& progId, HRESULT result, std::string text)
{
    reports_.push_back({progId, result, std::move(text)});
}

}  // namespace qbhost
