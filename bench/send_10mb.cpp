// A whole send of a 10 MB PDF through the mail client: the send command on an open mail, the
// logon, the document submitted under the progress dialog on real time to the sandbox program,
// the receipt made and the mail deleted. Each send runs in a child process of its own, so its
// peak memory is its own.
//
// The progress dialog runs one step of the exchange per 25 ms tick, and the upload goes in
// pieces of CWebSvrOp::kUploadPiece bytes, one piece a step: the ticks alone take
// (pieces + 5) x 25 ms. The figure is the whole send's time over that floor, and the peak of
// the 10 MB send beside that of a 1 MB one: the document is streamed, so the two should be
// within a few megabytes whatever the size.
//
// The wizard's choices are filled in by the benchmark's own command (no template listing, no
// pages): the figures are those of the submission and everything around it. The simulated
// client holds a whole attachment in memory when it saves one to a file and when it writes a
// mail's message file (the receipt's saved copy, attachment and Base64 both). So each child
// first has the client save the attachment once, which brings its peak to where the client's
// own copy puts it, and reports how far the peak rose during the send itself; the sends are
// made with and without a receipt, which leaves out the message file.
//
//   send_10mb                             the four sends, figures printed
//   send_10mb --child SIZE PORT RECEIPT   one send (used by the driver); RECEIPT 0 or 1
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>

#include "DlgError.h"
#include "SendBtn.h"
#include "host/core/host.h"
#include "qbwin/com.h"
#include "qbwin/ui_automation.h"
#include "service/Protocol.h"
#include "service/Template.h"
#include "service/WebSvrAPI.h"
#include "service/WebSvrOp.h"
#include "settings/Config.h"
#include "support/child_process.h"
#include "support/random_file.h"
#include "support/sandbox_process.h"

namespace {

namespace fs = std::filesystem;
using namespace qbwin;

constexpr const char* kHost = "bench.quillbrook.test";
constexpr char kData[] = R"({"Accounts": [{"UserName": "u", "ContextIdentifier": "c"}], "Templates": [{"Id": "T"}]})";
constexpr double kStepSeconds = 0.025;
constexpr LONG kTasks = 13;

// The send command with the wizard's choices made in code.
class BenchSend : public CSendBtn {
public:
    HRESULT RunWizard(OpSendDoc& op, const CCredentials&) override
    {
        auto chosen = std::make_unique<CTemplate>();
        chosen->Id = "T";
        op.m_Submit.Template = chosen.release();
        op.m_Submit.DocumentName = "Benchmark";
        op.m_Submit.ShowReceipt = 0;
        return S_OK;
    }
};

LONG TaskCount(IDispatch* application)
{
    Variant mapi = Variant::String("MAPI"), nameSpace, folder, items, count;
    Variant number = Variant::I4(kTasks);
    CDispatcher::CallMethod(application, u"GetNamespace", 1, &mapi.Get(), nameSpace.Put());
    CDispatcher::CallMethod(CDispatcher::ObjectIn(nameSpace.Get()), u"GetDefaultFolder", 1, &number.Get(),
                            folder.Put());
    CDispatcher::GetProperty(CDispatcher::ObjectIn(folder.Get()), u"Items", items.Put());
    CDispatcher::GetProperty(CDispatcher::ObjectIn(items.Get()), u"Count", count.Put());
    return count.Type() == VT_I4 ? count.Get().lVal : -1;
}

// An open mail to one recipient with the document attached.
Variant OpenMail(IDispatch* application, const std::string& document)
{
    Variant kind = Variant::I4(0), mail;
    CDispatcher::CallMethod(application, u"CreateItem", 1, &kind.Get(), mail.Put());
    IDispatch* item = CDispatcher::ObjectIn(mail.Get());
    const Variant subject = Variant::String("Benchmark");
    CDispatcher::PutProperty(item, u"Subject", &subject.Get());
    const Variant to = Variant::String("Dana Whitfield");
    CDispatcher::PutProperty(item, u"To", &to.Get());
    Variant attachments;
    CDispatcher::GetProperty(item, u"Attachments", attachments.Put());
    // Add(Source, Type, Position, DisplayName), last argument first.
    Variant args[] = {Variant::String("Document.pdf"), Variant::I4(0), Variant::I4(1), Variant::String(document)};
    VARIANT raw[] = {args[0].Get(), args[1].Get(), args[2].Get(), args[3].Get()};
    CDispatcher::CallMethod(CDispatcher::ObjectIn(attachments.Get()), u"Add", 4, raw);
    CDispatcher::CallMethod(item, u"Save", 0, nullptr);
    CDispatcher::CallMethod(item, u"Display", 0, nullptr);
    return mail;
}

// The process's peak resident set so far.
long PeakKiB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib;
}

// The client's own whole-file copy of the attachment, made once before the send.
void SaveAttachmentOnce(IDispatch* mail, const std::string& scratch)
{
    Variant attachments, attachment, index = Variant::I4(1), path = Variant::String(scratch);
    CDispatcher::GetProperty(mail, u"Attachments", attachments.Put());
    CDispatcher::CallMethod(CDispatcher::ObjectIn(attachments.Get()), u"Item", 1, &index.Get(), attachment.Put());
    CDispatcher::CallMethod(CDispatcher::ObjectIn(attachment.Get()), u"SaveAsFile", 1, &path.Get());
    fs::remove(scratch);
}

// One send in this process; prints its wall time, 1 when it ended as a send should, and the
// peak before and after it.
int RunChild(std::size_t size, int port, bool receipt)
{
    char dir[] = "/tmp/qbbench-send-XXXXXX";
    if (!::mkdtemp(dir))
        return 1;
    const std::string profileDir = dir;
    ::setenv("QB_PROFILE", dir, 1);
    ::setenv("QB_CONNECT_TO", (std::string(kHost) + ":80:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    fs::copy(std::string(QB_EXAMPLES_DIR) + "/mailbox", profileDir + "/Mailbox", fs::copy_options::recursive);
    fs::copy_file(std::string(QB_EXAMPLES_DIR) + "/addressbook.json", profileDir + "/addressbook.json");
    const std::string document = profileDir + "/Document.pdf";
    if (!qbbench::WriteRandomFile(document, size))
        return 1;
    {
        CConfig config;
        config.SetString("Host", kHost);
        config.SetDword("SSL", 0);
        config.SetCredentials({"u", "c"});
        config.SetDword("MakeReceipt", receipt ? 1 : 0);
    }

    int made = 0;
    double seconds = 0;
    long peakBefore = -1, peakAfter = -1;
    CoInitialize(nullptr);
    {
        qbhost::Host host;
        if (host.Start() != S_OK)
            return 1;
        // A notice would wait for a person: answer it and count the run as failed.
        bool failed = false;
        const DialogHook hook([&](const DialogInfo& info) {
            if (info.templateId == static_cast<int>(IDD_ERROR)) {
                failed = true;
                Click(info.window, IDOK);
            }
        });
        const LONG tasks = TaskCount(host.AppDispatch());
        const Variant mail = OpenMail(host.AppDispatch(), document);
        SaveAttachmentOnce(CDispatcher::ObjectIn(mail.Get()), profileDir + "/scratch.pdf");
        peakBefore = PeakKiB();
        BenchSend button;
        button.SetApplication(host.AppDispatch());
        button.SetInspectorMode(1);
        const auto start = std::chrono::steady_clock::now();
        if (button.CanExecute() && button.PrepareItem(nullptr, false) == S_OK) {
            button.Execute();
            button.ClearItem();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peakAfter = PeakKiB();
        made = !failed && TaskCount(host.AppDispatch()) == tasks + (receipt ? 1 : 0);
        g_pProtocol.reset();
        CloseWebService();
        host.Quit();
    }
    CoUninitialize();
    fs::remove_all(profileDir);
    std::printf("%.3f %d %ld %ld\n", seconds, made, peakBefore, peakAfter);
    return made ? 0 : 1;
}

// The 25 ms ticks a send of that size cannot do without: one per upload piece of the Base64
// body (64 characters and a line feed per 48 bytes, and about a kilobyte of envelope), and
// the other five steps.
double TimerFloor(std::size_t size)
{
    const double body = std::ceil(size / 48.0) * 65 + 1024;
    return (std::ceil(body / CWebSvrOp::kUploadPiece) + 5) * kStepSeconds;
}

struct Send {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;   // the child's, from fork to exit
    long riseKiB = 0;   // of its peak during the send
};

Send Measure(std::size_t size, int port, bool receipt = true)
{
    const std::string out = fs::temp_directory_path() / ("qbbench-send-" + std::to_string(::getpid()) + ".txt");
    const qbbench::ProcessFigures run =
        qbbench::RunProcess(
        {qbbench::SelfProgram(), "--child", std::to_string(size), std::to_string(port), receipt ? "1" : "0"}, out);
    Send send;
    int made = 0;
    long before = 0, after = 0;
    send.ok = run.ok &&
              std::sscanf(qbbench::ReadText(out).c_str(), "%lf %d %ld %ld", &send.seconds, &made, &before, &after) ==
                  4 &&
              made;
    send.peakKiB = run.peakKiB;
    send.riseKiB = after - before;
    fs::remove(out);
    return send;
}

int RunDriver()
{
    const std::string scratch = fs::temp_directory_path() / ("qbbench-send-peer-" + std::to_string(::getpid()));
    fs::create_directories(scratch + "/storage");
    const std::string data = scratch + "/data.json";
    if (FILE* f = std::fopen(data.c_str(), "w")) {
        std::fputs(kData, f);
        std::fclose(f);
    }
    int status = 1;
    {
        qbbench::SandboxProcess sandbox(data, scratch + "/storage");
        if (sandbox.port()) {
            const std::size_t small = 1u << 20, large = 10u << 20;
            const Send one = Measure(small, sandbox.port());
            const Send ten = Measure(large, sandbox.port());
            const Send oneBare = Measure(small, sandbox.port(), false);
            const Send tenBare = Measure(large, sandbox.port(), false);
            if (one.ok && ten.ok && oneBare.ok && tenBare.ok) {
                for (const auto& [name, size, send] :
                     {std::tuple{"1 MB", small, one}, std::tuple{"10 MB", large, ten},
                      std::tuple{"1 MB, no receipt", small, oneBare}, std::tuple{"10 MB, no receipt", large, tenBare}}) {
                    const double floor = TimerFloor(size);
                    std::printf("%-18s send %7.2f s  timer floor %7.2f s  over it %5.2f %%  peak %6ld KiB, "
                                "risen during the send %6ld KiB\n",
                                name, send.seconds, floor, (send.seconds / floor - 1) * 100, send.peakKiB,
                                send.riseKiB);
                }
                std::printf("peak of the 10 MB send over the 1 MB send: %ld KiB (a child's floor: %ld KiB)\n",
                            ten.peakKiB - one.peakKiB, qbbench::PeakFloor());
                std::printf("rise during the send, 10 MB over 1 MB: %ld KiB; without the receipt: %ld KiB\n",
                            ten.riseKiB - one.riseKiB, tenBare.riseKiB - oneBare.riseKiB);
                status = 0;
            } else {
                std::fprintf(stderr, "a send failed\n");
            }
        } else {
            std::fprintf(stderr, "the sandbox did not start\n");
        }
    }
    fs::remove_all(scratch);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--child")
        return RunChild(std::stoul(argv[2]), std::stoi(argv[3]), std::string(argv[4]) == "1");
    return RunDriver();
}
