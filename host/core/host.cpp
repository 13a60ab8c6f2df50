#include "host/core/host.h"

#include "host/addins/addin_manager.h"
#include "host/outlook/application.h"
#include "host/word/word_application.h"
#include "qbwin/registry.h"

namespace qbhost {

using namespace qbwin;

HRESULT WriteClientVersion(const std::string& curVer)
{
    RegKey key;
    if (const LONG error = key.Create(HKEY_CLASSES_ROOT, "Outlook.Application\\CurVer", "", KEY_WRITE);
        error != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(error);
    return HRESULT_FROM_WIN32(RegSetValueEx(key.get(), "", REG_SZ,
                                            reinterpret_cast<const std::uint8_t*>(curVer.c_str()),
                                            static_cast<DWORD>(curVer.size() + 1)));
}

Host::Host(HostOptions options) : session_(std::make_shared<Session>(std::move(options))) {}

Host::~Host() { Quit(); }

HRESULT Host::Start()
{
    const HostOptions& options = session_->Options();
    if (const HRESULT hr = WriteClientVersion(options.curVer); FAILED(hr))
        return hr;
    if (const HRESULT hr = session_->Store().Load(); FAILED(hr))
        return hr;
    const std::string book = options.addressBook.empty() ? AddressBook::DefaultPath() : options.addressBook;
    if (const HRESULT hr = session_->Book().Load(book); FAILED(hr))
        return hr;
    app_ = ComPtr<Application>(new Application(session_));
    addins_ = std::make_unique<AddinManager>(session_, *app_);
    addins_->Start();
    return S_OK;
}

void Host::Quit()
{
    if (addins_)
        addins_->ShutDown();
    if (app_)
        app_->CloseWindows();
    app_.Reset();
    word_.Reset();
}

IDispatch* Host::AppDispatch() const { return app_.Get(); }

WordApplication& Host::Word()
{
    if (!word_)
        word_ = ComPtr<WordApplication>(new WordApplication(session_));
    return *word_;
}

}  // namespace qbhost
