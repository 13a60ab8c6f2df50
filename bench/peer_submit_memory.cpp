// Memory of the sandbox program while it takes 20 SubmitWithFile requests of a 100 MB document
// one after the other, each on a connection of its own: the request is generated as the client
// writes it and sent as it is generated, and the program's VmHWM and VmRSS are read from /proc
// after each answer. The body is streamed to disk and decoded as it passes, so the high-water
// mark should rise by a small fraction of one body and then stay flat: a rise that goes on with
// every request is memory the program keeps per request.
//
//   peer_submit_memory [requests]   (default 20)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "coding/Base64Coder.h"
#include "service/SoapEnvelope.h"
#include "support/sandbox_process.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDocumentBytes = 100u << 20;
constexpr char kData[] = R"({"Accounts": [{"UserName": "u", "ContextIdentifier": "c"}], "Templates": [{"Id": "T"}]})";

bool SendAll(int fd, const std::string& text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// The request as the client writes it, generated piece by piece; the response status line.
std::string Submit(int port, unsigned seed)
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
        std::mt19937 random(seed);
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

}  // namespace

int main(int argc, char** argv)
{
    const int requests = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    char pattern[] = "/tmp/peer-submit-memory-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    std::ofstream(folder / "data.json") << kData;
    int rc = 0;
    {
        qbbench::SandboxProcess sandbox((folder / "data.json").string(), (folder / "storage").string());
        if (sandbox.port() == 0) {
            std::fprintf(stderr, "the sandbox did not start (build quillbrook-sandbox)\n");
            rc = 1;
        } else {
            const long started = sandbox.HighWaterKiB();
            std::printf("%d requests of a %zu MB document; sandbox VmHWM %ld KiB once started\n", requests,
                        kDocumentBytes >> 20, started);
            std::printf("%8s %12s %12s\n", "request", "VmHWM KiB", "VmRSS KiB");
            long first = 0, last = 0;
            for (int i = 1; i <= requests && rc == 0; ++i) {
                const std::string status = Submit(sandbox.port(), static_cast<unsigned>(i));
                if (status != "HTTP/1.1 200") {
                    std::fprintf(stderr, "request %d was not accepted: %s\n", i, status.c_str());
                    rc = 1;
                    break;
                }
                last = sandbox.HighWaterKiB();
                first = i == 1 ? last : first;
                std::printf("%8d %12ld %12ld\n", i, last, sandbox.ResidentKiB());
            }
            if (rc == 0)
                std::printf("rise: %ld KiB with the first request (%.4f of its document), %ld KiB over the other %d\n",
                            first - started, (first - started) * 1024.0 / kDocumentBytes, last - first, requests - 1);
        }
    }
    fs::remove_all(folder);
    return rc;
}
