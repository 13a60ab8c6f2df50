// Whole-process figures of the document submission against the sandbox peer, same run, same
// peer: the one-call submission of a 10 MB and a 100 MB document against curl posting the same
// prepared request body (time ratio, peak memory of each), and the stepped form on real time
// with a 1 MB document (its time over the sum of its 25 ms timer waits).
//
// Usage: submit_vs_curl [runs]   (needs curl on PATH and the sandbox program built)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "qbwin/clock.h"
#include "qbwin/dispatch_object.h"
#include "qbwin/files.h"
#include "qbwin/window.h"
#include "service/SubmitOps.h"
#include "service/Template.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"

namespace fs = std::filesystem;
using namespace qbwin;
using WallClock = std::chrono::steady_clock;

namespace {

const char* const kHost = "bench.quillbrook.test";
const char* const kUser = "ada.lindqvist@example.com";
const char* const kContext = "7c1e2f0a-3b5d-4e8f-9a21-6d4c0b8e1f35";

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// SaveAsFile copies the document file, streamed, as the mail client would save an attachment.
class FileAttachment : public DispatchObject {
public:
    explicit FileAttachment(std::string source) : source_(std::move(source))
    {
        AddMember({"SaveAsFile", DISPATCH_METHOD, {VT_BSTR}, 0, [this](DispatchCall& call) {
                       std::error_code error;
                       fs::copy_file(source_, BstrToUtf8(call.args[0].Get().bstrVal),
                                     fs::copy_options::overwrite_existing, error);
                       return error ? E_FAIL : S_OK;
                   }});
    }

private:
    std::string source_;
};

void WriteRandomFile(const std::string& path, std::size_t size)
{
    std::mt19937_64 random(size);
    File file;
    file.Open(path, FileAccess::Write, FileDisposition::CreateAlways);
    std::string block(1 << 16, '\0');
    for (std::size_t done = 0; done < size; done += block.size()) {
        for (std::size_t i = 0; i < block.size(); i += 8) {
            const std::uint64_t r = random();
            std::memcpy(&block[i], &r, 8);
        }
        file.Write(block.data(), std::min(block.size(), size - done));
    }
    file.Close();
}

void PointClientAt(int port, const std::string& profile)
{
    fs::create_directories(profile);
    ::setenv("QB_PROFILE", profile.c_str(), 1);
    ::setenv("QB_CONNECT_TO", (std::string(kHost) + ":80:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    CConfig config;
    config.SetString("Host", kHost);
    config.SetDword("SSL", 0);
    g_strHost = kHost;
}

std::unique_ptr<OpSendDoc> Submission(const std::string& document, CTemplate& tmpl, Variant& attachment)
{
    std::string url;
    CConfig().GetServiceUrl(url, kSubmitPath);
    if (OpenWebService(url) != S_OK)
        return nullptr;
    auto op = std::make_unique<OpSendDoc>(url);
    tmpl.Id = "TPL-ACK";
    op->m_Submit.UserName = kUser;
    op->m_Submit.ContextIdentifier = kContext;
    op->m_Submit.DocumentName = "Benchmark";
    op->m_Submit.Template = &tmpl;
    attachment = Variant::Dispatch(new FileAttachment(document));
    op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment.Get(), 1, "bench.pdf", kAttachmentLabel));
    return op;
}

// Runs the stepped form on real time: each posted step arms a one-shot 25 ms timer.
bool RunStepped(OpSendDoc& op, int& steps)
{
    const UINT message = WM_USER + 100;
    bool done = false;
    int pending = 0, result = 0;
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
    return result != 0;
}

// The client in a process of its own, so that its peak memory is its own.
int ClientMain(int port, const std::string& document, const std::string& profile, bool stepped, int* steps)
{
    PointClientAt(port, profile);
    CTemplate tmpl;
    Variant attachment;
    auto op = Submission(document, tmpl, attachment);
    if (!op)
        return 2;
    const bool ok = stepped ? RunStepped(*op, *steps) : op->RunStep(0) != 0;
    if (!ok)
        std::fprintf(stderr, "submission failed: %08x %s\n", static_cast<unsigned>(op->m_hrStatus), op->m_strError.c_str());
    return ok ? 0 : 1;
}

template <typename Body>
Run InChild(Body body)
{
    const auto start = WallClock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {std::chrono::duration<double>(WallClock::now() - start).count(), usage.ru_maxrss,
            WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// The request body exactly as the client sends it, written once for curl.
bool PrepareBody(int port, const std::string& document, const std::string& profile, const std::string& out,
                 std::string& soapAction)
{
    PointClientAt(port, profile);
    CTemplate tmpl;
    Variant attachment;
    auto op = Submission(document, tmpl, attachment);
    if (!op || !op->BuildRequest())
        return false;
    soapAction = op->m_strSoapAction;
    std::error_code error;
    fs::copy_file(op->m_strUploadPath, out, fs::copy_options::overwrite_existing, error);
    op->DiscardUpload();
    CloseWebService();
    return !error;
}

pid_t StartPeer(const std::string& storage, int& port)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::execl(QB_SANDBOX_PROGRAM, QB_SANDBOX_PROGRAM, "--data", QB_EXAMPLES_DIR "/sandbox-data.json", "--port", "0",
                "--storage", storage.c_str(), "--max-body", "4000000000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char line[32] = {};
    const ssize_t n = ::read(pipeFds[0], line, sizeof line - 1);
    ::close(pipeFds[0]);
    port = n > 0 ? std::atoi(line) : 0;
    return pid;
}

template <typename Measure>
Run Best(int runs, Measure measure)
{
    Run best;
    for (int i = 0; i < runs; ++i) {
        const Run run = measure();
        if (!run.ok)
            return run;
        if (i == 0 || run.seconds < best.seconds)
            best = run;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path work = fs::temp_directory_path() / ("qb-submit-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    int port = 0;
    const pid_t peer = StartPeer((work / "storage").string(), port);
    if (peer < 0 || port == 0) {
        std::fprintf(stderr, "the sandbox did not start\n");
        return 1;
    }
    std::printf("best of %d runs; peak memory is the process's maximum resident set\n", runs);
    int status = 0;
    for (std::size_t mb : {10u, 100u}) {
        const std::string document = (work / ("doc-" + std::to_string(mb))).string();
        WriteRandomFile(document, mb << 20);
        const std::string body = (work / ("body-" + std::to_string(mb) + ".xml")).string();
        std::string soapAction;
        if (!PrepareBody(port, document, (work / "prepare").string(), body, soapAction)) {
            std::fprintf(stderr, "cannot prepare the request body\n");
            status = 1;
            break;
        }
        int steps = 0;
        const Run client = Best(runs, [&] {
            return InChild([&] { return ClientMain(port, document, (work / "client").string(), false, &steps); });
        });
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + std::string(kSubmitPath);
        const std::string action = "SOAPAction: \"" + soapAction + "\"";
        const Run curl = Best(runs, [&] {
            return InChild([&] {
                ::execlp("curl", "curl", "-s", "-f", "-o", "/dev/null", "-X", "POST", "--data-binary",
                         ("@" + body).c_str(), "-H", "Content-Type: text/xml; charset=utf-8", "-H", action.c_str(),
                         "-H", "Expect:", url.c_str(), static_cast<char*>(nullptr));
                return 127;
            });
        });
        if (!client.ok || !curl.ok) {
            std::fprintf(stderr, "a run failed (client %d, curl %d)\n", client.ok, curl.ok);
            status = 1;
            break;
        }
        std::printf("%5zu MB  client %7.3f s %8ld KiB   curl %7.3f s %8ld KiB   ratio %.2fx\n", mb, client.seconds,
                    client.peakKiB, curl.seconds, curl.peakKiB, client.seconds / curl.seconds);
        fs::remove(body);
    }
    if (status == 0) {
        const std::string document = (work / "doc-1").string();
        WriteRandomFile(document, 1 << 20);
        int steps = 0;
        const auto start = WallClock::now();
        const int rc = ClientMain(port, document, (work / "stepped").string(), true, &steps);
        const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
        const double waits = steps * 0.025;
        std::printf("stepped 1 MB: %d steps, %.3f s, timer waits %.3f s, ratio %.3fx%s\n", steps, seconds, waits,
                    seconds / waits, rc ? " (failed)" : "");
        status = rc;
    }
    ::kill(peer, SIGTERM);
    ::waitpid(peer, nullptr, 0);
    fs::remove_all(work);
    return status;
}
