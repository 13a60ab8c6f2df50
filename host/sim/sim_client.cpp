#include "host/sim/sim_client.h"

#include "host/addins/addin_keys.h"
#include "host/addins/addin_manager.h"
#include "host/sim/library_exports.h"
#include "qbwin/text.h"

namespace qbsim {

using namespace qbwin;

std::string CurVerOf(int version)
{
    char text[48];
    std::snprintf(text, sizeof text, "Outlook.Application.%d", version);
    return text;
}

bool AddinRegistered()
{
    for (const qbhost::AddinKey& key : qbhost::ReadAddinKeys("Outlook")) {
        if (text::EqualsNoCase(key.progId, kAddinProgId))
            return key.LoadsAtStartup();  // the user's key stands for the machine's
    }
    return false;
}

SimClient::~SimClient() { Quit(); }

bool SimClient::Start(const ClientSettings& settings, std::string& error)
{
    if (!UseProfile(settings.profile, settings.examplesDir, error))
        return false;
    if (settings.requireAddin && !AddinRegistered()) {
        error = std::string("the add-in ") + kAddinProgId + " is not registered (run outlook-sim --register)";
        return false;
    }
    host_ = std::make_unique<qbhost::Host>(settings.host);
    if (const HRESULT hr = host_->Start(); FAILED(hr)) {
        error = "the client cannot start on " + settings.profile.dir + ": " + DescribeResult(hr);
        host_.reset();
        return false;
    }
    if (!settings.requireAddin)
        return true;
    for (const qbhost::AddinReport& report : host_->Addins().Reports()) {
        if (text::EqualsNoCase(report.progId, kAddinProgId)) {
            error = "the add-in did not load: " + report.Line();
            Quit();
            return false;
        }
    }
    return true;
}

void SimClient::Quit()
{
    if (!host_)
        return;
    host_->Quit();
    host_.reset();
}

}  // namespace qbsim
