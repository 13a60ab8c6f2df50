// AddinManager: loads the client's add-ins and drives their lifecycle as the client does.
//
// Start reads the Addins keys (addin_keys.h) and, for each add-in that loads at start-up,
// resolves its ProgID to a CLSID, creates its connection object through COM (which loads the
// library named by the class's InprocServer32 key) and calls OnConnection with the
// application; a client of version 12 or later then asks it for the ribbon interface. When all
// are connected each hears OnAddInsUpdate, the main window's ribbon is shown (version 14 and
// later) and each hears OnStartupComplete. An add-in that cannot be resolved, created or
// connected is reported and skipped; the client goes on with the others.
//
// ShutDown tells every add-in OnBeginShutdown, then OnDisconnection (host shut-down), lets go
// of every reference and has COM ask each library whether it may be unloaded
// (DllCanUnloadNow). Disconnect is a person turning one add-in off: OnDisconnection (user
// closed), release, and OnAddInsUpdate to the others.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/addins/addin_keys.h"
#include "host/addins/addin_report.h"
#include "host/addins/extensibility.h"
#include "host/addins/ribbon.h"
#include "host/core/session.h"
#include "qbwin/com_ptr.h"

namespace qbhost {

class Application;

class AddinManager {
public:
    AddinManager(std::shared_ptr<Session> session, Application& application);
    ~AddinManager();
    AddinManager(const AddinManager&) = delete;
    AddinManager& operator=(const AddinManager&) = delete;

    void Start();
    // S_FALSE when the add-in is not connected.
    qbwin::HRESULT Disconnect(std::string_view progId);
    // A second call does nothing.
    void ShutDown();

    // The ProgIDs of the connected add-ins, in the order they were connected.
    std::vector<std::string> Connected() const;
    const std::vector<AddinReport>& Reports() const { return reports_; }
    Ribbon& ribbon() { return ribbon_; }
    // The client's major version, from its registered version text (11 when it has none).
    int Version() const { return version_; }

private:
    struct Addin {
        std::string progId;
        qbwin::ComPtr<IDTExtensibility2> object;
        qbwin::ComPtr<qbwin::IDispatch> instance;  // the client's COMAddIn for it
    };

    void Connect(const AddinKey& key);
    void UpdateAll();
    void WatchWindows();
    void StopWatching();
    void Report(const std::string& progId, qbwin::HRESULT result, std::string text);

    std::shared_ptr<Session> session_;
    Application& application_;
    int version_;
    std::vector<AddinReport> reports_;
    Ribbon ribbon_;
    std::vector<Addin> addins_;
    bool comInitialized_ = false;
    qbwin::ComPtr<qbwin::IConnectionPoint> windows_;
    qbwin::DWORD windowsCookie_ = 0;
};

}  // namespace qbhost
