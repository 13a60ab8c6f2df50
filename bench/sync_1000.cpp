// A sync of many receipt tasks in the mail client against the sandbox, on real time: the sync
// command run over a task folder of N receipts whose documents are all in progress, so each row
// is one status check written into its task. Each N runs in a fresh child process of its own.
//
// Printed per N: the run's wall time against its timer floor (the ticks the dialog took times
// the interval the platform gives a 5 ms timer, raised to its 10 ms minimum), the UI thread's
// CPU per row (the add-in, the client's object model and its store, the HTTP exchange; the
// sandbox runs on threads of its own), the run's wall time per row over the floor, and the
// memory the run added to what the process held before it (the high-water mark against the
// resident set just before). Memory per row should stay flat from the smallest N to the largest.
//
//   sync_1000 [N...]   (default 100 1000)
#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DlgSync.h"
#include "Receipt.h"
#include "SyncBtn.h"
#include "host/core/host.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "peer/sandbox_server.h"
#include "qbwin/dialog.h"
#include "qbwin/ui_automation.h"
#include "qbwin/window.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace qbwin;

constexpr char kHost[] = "sandbox.quillbrook.test";
constexpr char kData[] = R"({"Accounts": [{"UserName": "u", "ContextIdentifier": "c"}], "Templates": [{"Id": "T"}]})";

long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The ticks the sync dialog took: the pump's and the row hand-overs.
struct TickCount {
    long ticks = 0;
    DialogHook hook{[this](const DialogInfo& info) {
        if (info.templateId != static_cast<int>(IDD_SYNC))
            return;
        auto previous = std::make_shared<WindowProc>();
        *previous = SetWindowProc(info.window, [this, previous](HWND w, UINT m, WPARAM wp, LPARAM lp) {
            if (m == WM_TIMER)
                ++ticks;
            return (*previous)(w, m, wp, lp);
        });
    }};
};

int Fail(const std::string& what)
{
    std::fprintf(stderr, "sync_1000: %s\n", what.c_str());
    return 1;
}

void StartProfile()
{
    const fs::path profile = fs::temp_directory_path() / ("sync_1000-" + std::to_string(::getpid()));
    fs::create_directories(profile);
    ::setenv("QB_PROFILE", profile.c_str(), 1);
    fs::copy(fs::path(QB_EXAMPLES_DIR) / "mailbox", profile / "Mailbox", fs::copy_options::recursive);
    fs::copy_file(fs::path(QB_EXAMPLES_DIR) / "addressbook.json", profile / "addressbook.json");
}

int RunOne(int tasks)
{
    StartProfile();
    std::string error;
    qbpeer::SandboxServer server(qbpeer::SandboxData::FromJson(kData, error));
    if (!error.empty() || !server.Start(error))
        return Fail("the sandbox does not start: " + error);
    ::setenv("QB_CONNECT_TO", (std::string(kHost) + ":80:127.0.0.1:" + std::to_string(server.Port())).c_str(), 1);
    CConfig config;
    config.SetString("Host", kHost);
    config.SetDword("SSL", 0);
    config.SetCredentials({"u", "c"});
    g_strHost = kHost;

    qbhost::Host host;
    if (FAILED(host.Start()) || !host.App().ActiveExplorer()->SwitchTo("Tasks"))
        return Fail("the mail client does not start");
    IDispatch* app = host.AppDispatch();
    for (int i = 0; i < tasks; ++i) {
        qbpeer::DocumentRecord record;
        record.method = "Submit";
        record.userName = "u";
        record.contextIdentifier = "c";
        record.documentName = "Document " + std::to_string(i);
        if (!server.Documents().Add(record, "", error))
            return Fail("a document cannot be stored: " + error);
        Variant type = Variant::I4(0), mail;
        if (FAILED(CDispatcher::CallMethod(app, u"CreateItem", 1, &type.Get(), mail.Put())))
            return Fail("no mail item");
        Variant subject = Variant::String(record.documentName);
        CDispatcher::PutProperty(CDispatcher::ObjectIn(mail.Get()), u"Subject", &subject.Get());
        CReceipt receipt(app);
        receipt.AddItem(CDispatcher::ObjectIn(mail.Get()), record.id, record.authToken);
        receipt.SetDueDays(30, std::time(nullptr));
        receipt.CreateOutlookItem(0);
    }
    server.ClearRequests();

    const long before = StatusKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark from here on
    TickCount count;
    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const HRESULT hr = SyncReceipts(app);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ThreadCpuSeconds() - cpu0;
    const long peak = StatusKiB("VmHWM:");
    std::size_t checks = 0;
    for (const auto& r : server.Requests())
        checks += r.target.find("CheckStatus") != std::string::npos;
    host.Quit();
    CloseWebService();
    server.Stop();
    fs::remove_all(std::getenv("QB_PROFILE"));
    if (hr != S_OK || checks != static_cast<std::size_t>(tasks))
        return Fail("the sync did not check every row (" + std::to_string(checks) + " checks)");

    // The 5 ms the dialog asks for is raised to the platform's minimum, as on the platform itself.
    const double floor = static_cast<double>(count.ticks) * USER_TIMER_MINIMUM / 1000.0;
    const double askedFloor = static_cast<double>(count.ticks) * kSyncStepDelayMs / 1000.0;
    std::printf("%5d rows: %8.3f s wall, %6ld ticks, floor %8.3f s at %u ms a tick (%.3fx; %.3f s at the %u ms "
                "asked for); per row %.3f ms over the floor, %.3f ms UI-thread CPU; memory +%ld KiB over %ld KiB "
                "resident (%.2f KiB per row)\n",
                tasks, wall, count.ticks, floor, USER_TIMER_MINIMUM, floor > 0 ? wall / floor : 0.0, askedFloor,
                kSyncStepDelayMs, (wall - floor) * 1000 / tasks, cpu * 1000 / tasks, peak - before, before,
                static_cast<double>(peak - before) / tasks);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--run")
        return RunOne(std::atoi(argv[2]));
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {100, 1000};
    int failed = 0;
    for (const int n : counts) {
        const std::string out = (fs::temp_directory_path() / ("sync_1000-out-" + std::to_string(::getpid()))).string();
        const qbbench::ProcessFigures run = qbbench::RunProcess({qbbench::SelfProgram(), "--run", std::to_string(n)}, out);
        std::fputs(qbbench::ReadText(out).c_str(), stdout);
        fs::remove(out);
        if (!run.ok) {
            std::printf("%5d rows: the run failed\n", n);
            ++failed;
            continue;
        }
        std::printf("%5d rows: process %.3f s wall, %.3f s CPU, peak %ld KiB (a bare child: %ld KiB)\n", n,
                    run.wallSeconds, run.cpuSeconds, run.peakKiB, qbbench::PeakFloor());
    }
    return failed ? 1 : 0;
}
