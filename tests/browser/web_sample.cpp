// qb-web-sample: the simulated mail client on the profile in $QB_PROFILE (the example mailbox
// and address book copied in when it has none) with its web display, and a command bar
// "Samples" whose buttons open the sample dialogs. Prints "web display: <address>" first,
// then a line for each dialog as it closes; runs until interrupted, then exits 0.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "host/core/events.h"
#include "host/core/host.h"
#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/web/quit_on_interrupt.h"
#include "host/web/web_display.h"
#include "qbwin/bstr.h"
#include "qbwin/dispatch_object.h"
#include "sample_dialogs.h"

using namespace qbwin;

namespace {

// Hears a button's Click and runs its sample.
class ClickSink final : public DispatchObject {
public:
    explicit ClickSink(std::function<std::string()> sample)
    {
        AnswerAs(qbhost::IID_CommandBarButtonEvents);
        AddMember({"Click", DISPATCH_METHOD, {VT_VARIANT, VT_VARIANT}, 0,
                   [sample = std::move(sample)](DispatchCall&) {
                       std::printf("%s\n", sample().c_str());
                       std::fflush(stdout);
                       return S_OK;
                   },
                   qbhost::kClick});
    }
};

bool AddSample(qbhost::CommandBar& bar, const char* caption, std::function<std::string()> sample)
{
    const ComPtr<qbhost::CommandBarButton> button = bar.AddButton();
    const DISPID id = button->IdOf("Caption");
    Variant value = Variant::String(caption);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value.Get(), &named, 1, 1};
    if (FAILED(button->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                              nullptr)))
        return false;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    return SUCCEEDED(button->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) &&
           SUCCEEDED(container->FindConnectionPoint(qbhost::IID_CommandBarButtonEvents, point.Put())) &&
           SUCCEEDED(point->Advise(ComPtr<IDispatch>(new ClickSink(std::move(sample))).Get(), &cookie));
}

void InstallExamples(const std::string& profile)
{
    namespace fs = std::filesystem;
    if (fs::exists(profile + "/Mailbox"))
        return;
    fs::create_directories(profile);
    fs::copy(std::string(QB_EXAMPLES_DIR) + "/mailbox", profile + "/Mailbox", fs::copy_options::recursive);
    fs::copy_file(std::string(QB_EXAMPLES_DIR) + "/addressbook.json", profile + "/addressbook.json");
}

}  // namespace

int main()
{
    const char* profile = std::getenv("QB_PROFILE");
    if (!profile || !*profile) {
        std::fprintf(stderr, "qb-web-sample: set QB_PROFILE to a profile folder of its own\n");
        return 2;
    }
    qbweb::QuitOnInterrupt interrupt;  // before any other thread starts
    InstallExamples(profile);
    qbhost::Host host;
    if (const HRESULT hr = host.Start(); FAILED(hr)) {
        std::fprintf(stderr, "qb-web-sample: the mail client does not start (0x%08x)\n", static_cast<unsigned>(hr));
        return 1;
    }
    qbhost::Explorer* explorer = host.App().ActiveExplorer();
    const ComPtr<qbhost::CommandBar> bar = explorer ? explorer->Bars().AddBar("Samples", true) : nullptr;
    if (!bar || !AddSample(*bar, "Form...", websample::RunForm) || !AddSample(*bar, "Wizard...", websample::RunWizard) ||
        !AddSample(*bar, "Notice...", websample::RunNotice)) {
        std::fprintf(stderr, "qb-web-sample: the sample buttons cannot be made\n");
        return 1;
    }
    int status = 0;
    {
        qbweb::WebDisplay web(host);
        std::string error;
        if (!web.Start(error)) {
            std::fprintf(stderr, "qb-web-sample: %s\n", error.c_str());
            return 1;
        }
        std::printf("web display: %s\n", web.Url().c_str());
        std::fflush(stdout);
        MSG msg;
        while (GetMessage(&msg) > 0)
            DispatchMessage(msg);
        status = interrupt.Signal() ? 0 : 1;
    }
    host.Quit();
    return status;
}
