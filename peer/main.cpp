// quillbrook-sandbox: the sandbox signing service as a program. Prints the port it listens on
// as its first line on standard output (so a script can start it on port 0 and read where it
// went; nothing else goes there), then serves until SIGINT or SIGTERM. With --set-status it
// serves nothing: it changes the status of a document in the storage folder, which a running
// sandbox on that folder sees at once.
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
    "                          [--storage DIR] [--max-connections N]\n"
    "       quillbrook-sandbox [--data FILE] --storage DIR --set-status ID STATUS\n"
    "       quillbrook-sandbox --help\n";

constexpr std::string_view kHelp =
    "\n"
    "A local stand-in for the signing service: its SOAP operations over HTTP or HTTPS on a\n"
    "loopback port, documents kept in a storage folder, and an admin interface to move them.\n"
    "\n"
    "  --data FILE           accounts and templates to serve (JSON, as examples/sandbox-data.json)\n"
    "  --port N              port to listen on; 0 (the default) takes a free one. The port is\n"
    "                        printed as the first line of standard output\n"
    "  --tls-cert FILE       serve HTTPS with this certificate (PEM); needs --tls-key\n"
    "  --tls-key FILE        the certificate's private key (PEM)\n"
    "  --max-body BYTES      refuse larger request bodies with 413 (default 64 MiB)\n"
    "  --storage DIR         keep documents in DIR (default: a private temporary folder,\n"
    "                        removed at exit); one sandbox at a time serves a folder\n"
    "  --max-connections N   clients served at once, one thread each (default 256); more\n"
    "                        wait for a free one\n"
    "  --set-status ID STATUS\n"
    "                        serve nothing: set the status of document ID in the --storage\n"
    "                        folder (\"In Progress\", \"Completed\", \"Expired\", ...)\n"
    "  --help                print this and exit\n"
    "\n"
    "Admin interface, for loopback clients with the run's token (printed at start and kept in\n"
    "STORAGE/admin-token while the sandbox runs):\n"
    "  curl -H \"Authorization: Bearer $(cat STORAGE/admin-token)\" \\\n"
    "       --data Completed http://127.0.0.1:PORT/admin/documents/ID/status\n"
    "  curl -H \"Authorization: Bearer $(cat STORAGE/admin-token)\" http://127.0.0.1:PORT/admin/documents/ID\n";

struct Arguments {
    std::string data;
    qbpeer::ServerOptions options;
    std::string documentId;        // --set-status
    std::string status;
    bool setStatus = false;
    bool help = false;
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
        if (option == "--help" || option == "-h") {
            args.help = true;
            return "";
        }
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
        } else if (option == "--max-connections") {
            if (!ParseNumber(value, 100000, number) || number == 0)
                return "not a number of connections: " + value;
            args.options.maxConnections = number;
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
    if (args.help) {
        std::cout << kUsage << kHelp;
        return 0;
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
    // The token goes out before the port line, so whoever waits for the port can read it.
    std::cerr << "quillbrook-sandbox: serving " << server.BaseUrl() << "\n"
              << "quillbrook-sandbox: admin token " << server.AdminToken() << " (in "
              << server.Documents().AdminTokenFile() << ")" << std::endl;
    std::cout << server.Port() << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
