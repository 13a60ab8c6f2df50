// Peak memory of the sandbox while it takes a 100 MB SubmitWithFile: the program is started
// as a child (built beside this benchmark), sent the request over a socket as it is generated,
// and its VmHWM read from /proc before and after. The body is streamed to disk and decoded as
// it passes, so the rise should stay a small fraction of the body's size.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "coding/Base64Coder.h"
#include "service/SoapEnvelope.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDocumentBytes = 100u << 20;
constexpr char kData[] = R"({"Accounts": [{"UserName": "u", "ContextIdentifier": "c"}], "Templates": [{"Id": "T"}]})";

long HighWaterKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

struct Sandbox {
    pid_t pid = -1;
    int port = 0;
};

Sandbox Start(const fs::path& folder)
{
    const fs::path program = fs::canonical("/proc/self/exe").parent_path().parent_path() / "peer" / "quillbrook-sandbox";
    std::ofstream(folder / "data.json") << kData;
    int out[2];
    if (::pipe(out) != 0)
        return {};
    Sandbox sandbox;
    sandbox.pid = ::fork();
    if (sandbox.pid == 0) {
        ::dup2(out[1], 1);
        ::execl(program.c_str(), program.c_str(), "--data", (folder / "data.json").c_str(), "--storage",
                (folder / "storage").c_str(), "--max-body", "1000000000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char line[16] = {};
    const ssize_t n = ::read(out[0], line, sizeof line - 1);
    ::close(out[0]);
    sandbox.port = n > 0 ? std::atoi(line) : 0;
    return sandbox;
}

bool SendAll(int fd, const std::string& text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// The request as the client writes it, generated piece by piece; the response status line.
std::string Submit(int port)
{
    const std::string ns = ServiceNamespace("Submit");
    const std::string head =
        SoapEnvelopeHead(false) + "<SubmitWithFile xmlns=\"" + ns +
        "\"><Documents>\n<FileDocument ContextIdentifier=\"c\">\n"
        "<Metadata UserName=\"u\"></Metadata><Template Id=\"T\">\n<Parameters></Parameters></Template>"
        "<UnderlyingFile FileType=\"PDF\">\n<Data>";
    const std::string tail =
        "</Data></UnderlyingFile></FileDocument></Documents></SubmitWithFile>" + SoapEnvelopeTail();
    const std::size_t lines = kDocumentBytes / 48;
    const std::size_t length = head.size() + lines * 65 + tail.size();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string status;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        SendAll(fd, "POST /Documents/Services/Ledgerquick/v2/Ledgerquick.svc/Submit/text HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    "Connection: close\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: \"" + ns +
                    "/ISubmitService/SubmitWithFile\"\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + head)) {
        std::mt19937 random(1);
        std::uint8_t bytes[48];
        Base64Coder coder;
        std::string block;
        bool sent = true;
        for (std::size_t i = 0; sent && i < lines; ++i) {
            for (std::uint8_t& b : bytes)
                b = static_cast<std::uint8_t>(random());
            coder.Encode(bytes, sizeof bytes);
            block.append(coder.GetEncoded(), coder.EncodedLength()) += '\n';
            if (block.size() >= 64 * 1024 || i + 1 == lines) {
                sent = SendAll(fd, block);
                block.clear();
            }
        }
        if (sent && SendAll(fd, tail)) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_WAITALL);
            status = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)).substr(0, 12) : "";
        }
    }
    ::close(fd);
    return status;
}

void SandboxSubmit100MB(benchmark::State& state)
{
    char pattern[] = "/tmp/peer-submit-memory-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path folder = pattern;
    const Sandbox sandbox = Start(folder);
    if (sandbox.port <= 0) {
        state.SkipWithError("the sandbox did not start (build quillbrook-sandbox)");
        fs::remove_all(folder);
        return;
    }
    const long before = HighWaterKb(sandbox.pid);
    std::string status;
    for (auto _ : state)
        status = Submit(sandbox.port);
    const long after = HighWaterKb(sandbox.pid);
    ::kill(sandbox.pid, SIGTERM);
    ::waitpid(sandbox.pid, nullptr, 0);
    fs::remove_all(folder);
    if (status != "HTTP/1.1 200") {
        state.SkipWithError(("the Submit was not accepted: " + status).c_str());
        return;
    }
    state.counters["hwm_before_kB"] = static_cast<double>(before);
    state.counters["hwm_after_kB"] = static_cast<double>(after);
    state.counters["rise_per_document_byte"] = static_cast<double>(after - before) * 1024.0 / kDocumentBytes;
}

BENCHMARK(SandboxSubmit100MB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
