// quillbrook-sandbox: the sandbox signing service as a program. Prints the port it listens on
// as its first line (so a script can start it on port 0 and read where it went), then serves
// until SIGINT or SIGTERM. With --set-status it serves nothing: it changes the status of a
// document in the storage folder, which a running sandbox on that folder sees at once.
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "peer/sandbox_server.h"

namespace {

constexpr std::string_view kUsage =
    "usage: quillbrook-sandbox --data FILE [--port N] [--tls-cert FILE --tls-key FILE] [--max-body BYTES]\n"
    "                          [--storage DIR]\n"
    "       quillbrook-sandbox [--data FILE] --storage DIR --set-status ID STATUS\n";

struct Arguments {
    std::string data;
    qbpeer::ServerOptions options;
    std::string documentId;        // --set-status
    std::string status;
    bool setStatus = false;
};

bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long& out)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    out = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0 && out <= max;
}

// Empty error text when the command line is usable.
std::string Parse(int argc, char** argv, Arguments& args)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc)
            return "missing value after " + std::string(option);
        const std::string value = argv[++i];
        unsigned long long number = 0;
        if (option == "--data") {
            args.data = value;
        } else if (option == "--port") {
            if (!ParseNumber(value, 65535, number))
                return "not a port: " + value;
            args.options.port = static_cast<int>(number);
        } else if (option == "--tls-cert") {
            args.options.tlsCert = value;
        } else if (option == "--tls-key") {
            args.options.tlsKey = value;
        } else if (option == "--storage") {
            args.options.storage = value;
        } else if (option == "--set-status") {
            if (i + 1 >= argc)
                return "--set-status needs an id and a status";
            args.setStatus = true;
            args.documentId = value;
            args.status = argv[++i];
        } else if (option == "--max-body") {
            if (!ParseNumber(value, ~0ull, number) || number == 0)
                return "not a size: " + value;
            args.options.maxBodyBytes = number;
        } else {
            return "unknown option " + std::string(option);
        }
    }
    if (args.setStatus)
        return args.options.storage.empty() ? "--set-status needs --storage" : "";
    return args.data.empty() ? "--data is required" : "";
}

int SetStatus(const Arguments& args)
{
    std::string error;
    qbpeer::DocumentStore store(args.options.storage, error);
    if (error.empty() && store.SetStatus(args.documentId, args.status, error)) {
        std::cout << args.documentId << ": " << args.status << std::endl;
        return 0;
    }
    std::cerr << "quillbrook-sandbox: " << error << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Arguments args;
    if (const std::string error = Parse(argc, argv, args); !error.empty()) {
        std::cerr << "quillbrook-sandbox: " << error << "\n" << kUsage;
        return 2;
    }
    if (args.setStatus)
        return SetStatus(args);
    std::string error;
    qbpeer::SandboxData data = qbpeer::SandboxData::FromFile(args.data, error);
    if (!error.empty()) {
        std::cerr << "quillbrook-sandbox: " << error << "\n";
        return 1;
    }

    // Blocked before the server's threads exist, so only sigwait below ever sees the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    qbpeer::SandboxServer server(std::move(data), args.options);
    if (!server.Start(error)) {
        std::cerr << "quillbrook-sandbox: " << error << "\n";
        return 1;
    }
    std::cout << server.Port() << std::endl;
    std::cerr << "quillbrook-sandbox: serving " << server.BaseUrl() << "\n";

    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
