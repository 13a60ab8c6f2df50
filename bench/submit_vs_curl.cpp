// Whole-process figures of the service client against the sandbox peer, same machine, same run:
//
//  - the one-call submission of a 10 MB and a 100 MB document, each run a fresh client process
//    that pays its own start-up, against the reference: the same build of the request body by
//    the client's code in a fresh process, then curl streaming that body from its file (-T) to
//    the same peer. Wall time, CPU time and peak memory of each; building the body is also
//    shown alone, since the client's upload is built into a file before it is sent;
//  - 60 small exchanges (template lists) through the client's session on one kept connection,
//    against curl sending the same request 60 times on one connection;
//  - the stepped form on real time with a 1 MB document: its time over its 25 ms timer waits.
//
// Client and reference runs alternate (A B A B ...) after one warm-up pair; every figure is
// the median of the runs, so other load on the machine falls on both sides alike.
//
// Usage: submit_vs_curl [runs]   (default 5; needs curl on PATH and the sandbox program built)
// The client side is this program run again: --submit DOC | --build DOC BODY |
// --exchanges COUNT PORT | --stepped DOC, in a profile the driver prepared.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qbwin/dispatch_object.h"
#include "qbwin/window.h"
#include "service/SubmitOps.h"
#include "service/Template.h"
#include "service/TemplateOps.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"
#include "support/child_process.h"
#include "support/file_attachment.h"
#include "support/random_file.h"
#include "support/sandbox_process.h"

namespace fs = std::filesystem;
using namespace qbwin;
using namespace qbbench;
using WallClock = std::chrono::steady_clock;

namespace {

const char* const kHost = "bench.quillbrook.test";
const char* const kUser = "ada.lindqvist@example.com";
const char* const kContext = "7c1e2f0a-3b5d-4e8f-9a21-6d4c0b8e1f35";
constexpr int kExchanges = 60;

// ---- the client side, each mode in a process of its own ----

std::string ServiceUrl(std::string_view path)
{
    std::string url;
    CConfig().GetServiceUrl(url, path);
    return url;
}

// The submission as the add-in makes it; the template and the attachment must outlive it.
struct Submission {
    explicit Submission(const std::string& document) : op(ServiceUrl(kSubmitPath))
    {
        tmpl.Id = "TPL-ACK";
        op.m_Submit.UserName = kUser;
        op.m_Submit.ContextIdentifier = kContext;
        op.m_Submit.DocumentName = "Benchmark";
        op.m_Submit.Template = &tmpl;
        attachment = Variant::Dispatch(new FileAttachment(document));
        op.m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment.Get(), 1, "bench.pdf", kAttachmentLabel));
    }

    CTemplate tmpl;
    Variant attachment;
    OpSendDoc op;
};

int Failed(const CWebSvrOp& op)
{
    std::fprintf(stderr, "%s failed: %08x %s\n", op.m_strOpName.c_str(), static_cast<unsigned>(op.m_hrStatus),
                 op.m_strError.c_str());
    return 1;
}

int SubmitMain(const std::string& document)
{
    Submission submission(document);
    if (OpenWebService(submission.op.m_strUrl) != S_OK)
        return 2;
    const int rc = submission.op.RunStep(0) ? 0 : Failed(submission.op);
    CloseWebService();
    return rc;
}

// Only the body, built by the same code, moved to `body` for curl; prints the SOAP action.
int BuildMain(const std::string& document, const std::string& body)
{
    Submission submission(document);
    OpSendDoc& op = submission.op;
    if (!op.BuildRequest())
        return Failed(op);
    std::error_code error;
    fs::rename(op.m_strUploadPath, body, error);
    if (error) {
        std::fprintf(stderr, "cannot move the body to %s: %s\n", body.c_str(), error.message().c_str());
        return 1;
    }
    op.m_strUploadPath.clear();
    std::printf("%s\n", op.m_strSoapAction.c_str());
    return 0;
}

// The local port of this process's connection to the peer (also one the peer has closed and
// the client not yet), 0 when there is none: the same port after every exchange means they
// all went over one connection.
int LocalPortTo(int peerPort)
{
    std::set<std::string> sockets;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (target.starts_with("socket:["))
            sockets.insert(target.substr(8, target.size() - 9));
    }
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const auto portOf = [](const std::string& address) {
            return std::stoi(address.substr(address.find(':') + 1), nullptr, 16);
        };
        if (portOf(remote) == peerPort && sockets.count(inode))
            return portOf(local);
    }
    return 0;
}

// Prints the seconds the exchanges took (the first one, which opens the connection, is not
// counted) and how many connections they used.
int ExchangesMain(int count, int peerPort)
{
    const std::string url = ServiceUrl(kListTemplatesPath);
    if (OpenWebService(url) != S_OK)
        return 2;
    const auto exchange = [&] {
        OpListTemplates op(url);
        op.m_Credentials = {kUser, kContext};
        return op.RunStep(0) && !op.m_Templates.empty() ? 0 : Failed(op);
    };
    if (exchange() != 0)
        return 1;
    std::set<int> ports{LocalPortTo(peerPort)};
    double seconds = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = WallClock::now();
        if (exchange() != 0)
            return 1;
        seconds += std::chrono::duration<double>(WallClock::now() - start).count();
        ports.insert(LocalPortTo(peerPort));
    }
    ports.erase(0);
    std::printf("%.6f %zu\n", seconds, ports.size());
    CloseWebService();
    return 0;
}

// The stepped form on real time: each posted step arms a one-shot 25 ms timer. Prints the
// number of steps and the seconds they took.
int SteppedMain(const std::string& document)
{
    Submission submission(document);
    OpSendDoc& op = submission.op;
    if (OpenWebService(op.m_strUrl) != S_OK)
        return 2;
    const UINT message = WM_USER + 100;
    bool done = false;
    int pending = 0, result = 0, steps = 0;
    const auto start = WallClock::now();
    const HWND window = CreateWindow([&](HWND self, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == message) {
            pending = static_cast<int>(wParam);
            SetTimerOnce(self, 1, 25);
            return LRESULT{0};
        }
        if (msg == WM_TIMER && wParam == 1 && !done) {
            ++steps;
            result = op.RunStep(pending, self, message);
            done = result == 0 || pending >= 5;
            return LRESULT{0};
        }
        return DefWindowProc(self, msg, wParam, lParam);
    });
    PostMessage(window, message, 0, 0);
    SpinUntil([&] { return done; }, {100000000, std::chrono::hours(1)});
    DestroyWindow(window);
    op.CloseRequest();
    const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
    CloseWebService();
    if (!result)
        return Failed(op);
    std::printf("%d %.6f\n", steps, seconds);
    return 0;
}

// ---- the driver ----

class Driver {
public:
    Driver(fs::path work, int port, int runs) : work_(std::move(work)), port_(port), runs_(runs)
    {
        self_ = SelfProgram();
        const std::string profile = (work_ / "profile").string();
        fs::create_directories(profile);
        ::setenv("QB_PROFILE", profile.c_str(), 1);
        ::setenv("QB_CONNECT_TO", (std::string(kHost) + ":80:127.0.0.1:" + std::to_string(port)).c_str(), 1);
        CConfig config;
        config.SetString("Host", kHost);
        config.SetDword("SSL", 0);
    }

    bool Submissions(std::size_t megabytes);
    bool Exchanges();
    bool Stepped();

private:
    std::string Path(const std::string& name) const { return (work_ / name).string(); }
    std::string Url(std::string_view path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
    }
    std::vector<std::string> Curl(const std::string& action) const
    {
        return {"curl", "-s", "-f", "-X", "POST", "-H", "Content-Type: text/xml; charset=utf-8", "-H",
                "SOAPAction: \"" + action + "\"", "-H", "Expect:"};
    }
    // Build in a fresh process, then curl streaming the built file; the body is removed after.
    std::pair<ProcessFigures, ProcessFigures> Reference(const std::string& document);

    fs::path work_;
    int port_;
    int runs_;
    std::string self_;
};

void PrintRow(const std::string& size, const char* what, const ProcessFigures& figures)
{
    std::printf("%-7s %-28s %9.3f %9.3f %10ld\n", size.c_str(), what, figures.wallSeconds, figures.cpuSeconds,
                figures.peakKiB);
}

std::pair<ProcessFigures, ProcessFigures> Driver::Reference(const std::string& document)
{
    const std::string body = Path("body.xml");
    const std::string actionFile = Path("action.txt");
    const ProcessFigures build = RunProcess({self_, "--build", document, body}, actionFile);
    std::string action = ReadText(actionFile);
    while (!action.empty() && action.back() == '\n')
        action.pop_back();
    std::vector<std::string> curl = Curl(action);
    curl.insert(curl.end(), {"-o", "/dev/null", "-T", body, Url(kSubmitPath)});
    const ProcessFigures sent = build.ok ? RunProcess(curl) : ProcessFigures{};
    fs::remove(body);
    return {build, sent};
}

bool Driver::Submissions(std::size_t megabytes)
{
    const std::string document = Path("doc-" + std::to_string(megabytes));
    if (!WriteRandomFile(document, megabytes << 20))
        return false;
    const std::vector<std::string> client{self_, "--submit", document};
    RunProcess(client);
    Reference(document);
    RunSeries clientRuns, buildRuns, curlRuns, referenceRuns;
    for (int i = 0; i < runs_; ++i) {
        clientRuns.Add(RunProcess(client));
        const auto [build, sent] = Reference(document);
        buildRuns.Add(build);
        curlRuns.Add(sent);
        referenceRuns.Add(InSequence(build, sent));
    }
    fs::remove(document);
    if (!clientRuns.ok() || !referenceRuns.ok()) {
        std::fprintf(stderr, "a %zu MB run failed (client %d, reference %d)\n", megabytes, clientRuns.ok(),
                     referenceRuns.ok());
        return false;
    }
    const std::string size = std::to_string(megabytes) + " MB";
    const ProcessFigures ours = clientRuns.Median(), build = buildRuns.Median(), theirs = referenceRuns.Median();
    PrintRow(size, "client, one call", ours);
    PrintRow(size, "  build of the body alone", build);
    PrintRow(size, "  curl -T of the built body", curlRuns.Median());
    PrintRow(size, "build, then curl -T", theirs);
    std::printf("%-7s client / (build, then curl): wall %.2fx, cpu %.2fx; the build is %.0f%% of the client's "
                "wall time\n",
                size.c_str(), ours.wallSeconds / theirs.wallSeconds, ours.cpuSeconds / theirs.cpuSeconds,
                100.0 * build.wallSeconds / ours.wallSeconds);
    return true;
}

// The request the client sends, for curl to send as it stands.
std::string ListTemplatesRequest(std::string& action)
{
    OpListTemplates op(ServiceUrl(kListTemplatesPath));
    op.m_Credentials = {kUser, kContext};
    op.BuildRequest();
    action = op.m_strSoapAction;
    return op.m_strRequest;
}

bool Driver::Exchanges()
{
    std::string action;
    const std::string request = Path("list-templates.xml");
    std::ofstream(request) << ListTemplatesRequest(action);
    // One transfer opens the connection; curl times each of the others on it by itself.
    std::vector<std::string> curl = Curl(action);
    curl.insert(curl.end(), {"--data-binary", "@" + request, "-w", "%{num_connects} %{time_total}\\n"});
    for (int i = 0; i <= kExchanges; ++i)
        curl.insert(curl.end(), {"-o", "/dev/null", Url(kListTemplatesPath)});

    const std::string out = Path("exchanges.txt");
    std::vector<double> clientSeconds, curlSeconds;
    std::set<long> clientConnections, curlConnections;
    for (int i = 0; i < runs_; ++i) {
        if (!RunProcess({self_, "--exchanges", std::to_string(kExchanges), std::to_string(port_)}, out).ok)
            return false;
        double seconds = 0;
        long connections = 0;
        std::istringstream(ReadText(out)) >> seconds >> connections;
        clientSeconds.push_back(seconds);
        clientConnections.insert(connections);

        if (!RunProcess(curl, out).ok)
            return false;
        std::istringstream lines(ReadText(out));
        long connects = 0, opened = 0;
        double transfer = 0;
        seconds = 0;
        for (int n = 0; lines >> connects >> transfer; ++n) {
            opened += connects;
            if (n > 0)
                seconds += transfer;
        }
        curlSeconds.push_back(seconds);
        curlConnections.insert(opened);
    }
    const auto print = [](const char* who, double seconds, const std::set<long>& connections) {
        std::printf("%-28s %9.3f s for %d, %7.3f ms each, connections per run: %ld%s\n", who, seconds, kExchanges,
                    1000 * seconds / kExchanges, *connections.begin(), connections.size() > 1 ? " (varied)" : "");
    };
    std::printf("\n%d template lists on one kept connection, after the one that opens it (medians)\n", kExchanges);
    print("client session", Median(clientSeconds), clientConnections);
    print("curl, same request", Median(curlSeconds), curlConnections);
    return true;
}

bool Driver::Stepped()
{
    const std::string document = Path("doc-1");
    const std::string out = Path("stepped.txt");
    if (!WriteRandomFile(document, 1 << 20) || !RunProcess({self_, "--stepped", document}, out).ok)
        return false;
    int steps = 0;
    double seconds = 0;
    std::istringstream(ReadText(out)) >> steps >> seconds;
    const double waits = steps * 0.025;
    std::printf("\nstepped 1 MB: %d steps, %.3f s, timer waits %.3f s, ratio %.3fx\n", steps, seconds, waits,
                seconds / waits);
    return true;
}

int DriverMain(int runs)
{
    std::string work = (fs::temp_directory_path() / "qb-submit-bench-XXXXXX").string();
    if (!::mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    bool ok = false;
    {
        SandboxProcess peer(SandboxProcess::ExampleData(), work + "/storage");
        if (peer.port() == 0) {
            std::fprintf(stderr, "the sandbox did not start\n");
        } else {
            Driver driver(work, peer.port(), runs);
            std::printf("%d interleaved runs of fresh processes, medians; peak = maximum resident set "
                        "(a child that only exits shows %ld KiB)\n",
                        runs, PeakFloor());
            std::printf("%-7s %-28s %9s %9s %10s\n", "size", "run", "wall s", "cpu s", "peak KiB");
            ok = driver.Submissions(10) && driver.Submissions(100) && driver.Exchanges() && driver.Stepped();
        }
    }
    fs::remove_all(work);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--submit")
        return SubmitMain(args[1]);
    if (args.size() == 3 && args[0] == "--build")
        return BuildMain(args[1], args[2]);
    if (args.size() == 3 && args[0] == "--exchanges")
        return ExchangesMain(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
    if (args.size() == 2 && args[0] == "--stepped")
        return SteppedMain(args[1]);
    return DriverMain(args.empty() ? 5 : std::max(1, std::atoi(args[0].c_str())));
}
