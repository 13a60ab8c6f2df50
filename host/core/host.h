// Host: one running mail client. Start writes the client's registered version
// (HKEY_CLASSES_ROOT\Outlook.Application\CurVer), loads the mailbox and the address book and
// opens the main window, then loads the registered add-ins; the object model is then reached
// from App(). Quit shuts the add-ins down and lets go of the client's own references, after
// which LiveObjects() counts what others still hold.
#pragma once

#include <memory>
#include <string>

#include "host/core/session.h"
#include "qbwin/com_ptr.h"

namespace qbhost {

class AddinManager;
class Application;
class WordApplication;

// The client's registered version, HKEY_CLASSES_ROOT\Outlook.Application\CurVer, as an
// installation writes it (and as Start writes it again).
qbwin::HRESULT WriteClientVersion(const std::string& curVer);

class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The registry's, the mailbox's or the address book's error; nothing runs then.
    qbwin::HRESULT Start();
    void Quit();

    Application& App() const { return *app_; }
    qbwin::IDispatch* AppDispatch() const;
    // The word processor, started on first use.
    WordApplication& Word();
    Session& session() const { return *session_; }
    // For making views of records (an item window a person opens).
    const std::shared_ptr<Session>& SharedSession() const { return session_; }
    // Present once started; its reports outlive Quit.
    AddinManager& Addins() const { return *addins_; }
    int LiveObjects() const { return session_->LiveObjects(); }

private:
    std::shared_ptr<Session> session_;
    qbwin::ComPtr<Application> app_;
    qbwin::ComPtr<WordApplication> word_;
    std::unique_ptr<AddinManager> addins_;
};

}  // namespace qbhost
