// quillbrook-sandbox as people and scripts run it: its usage, its first line, its admin token,
// and a restart after it was killed mid-request.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "document_requests.h"
#include "support/fresh_profile.h"

using namespace peertest;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
};

// The program run to its end with `arguments` (shell words), its standard output and exit status.
Outcome RunProgram(const std::string& arguments)
{
    Outcome run;
    FILE* pipe = ::popen((SandboxProgram() + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A sandbox program serving until it is stopped; its standard error goes to `errors`.
class SandboxProcess {
public:
    SandboxProcess(std::vector<std::string> arguments, const std::string& errors)
    {
        arguments.insert(arguments.begin(), SandboxProgram());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out[1], 1);
            ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        port_ = ReadPort(out[0]);
        ::close(out[0]);
    }
    ~SandboxProcess()
    {
        if (pid_ > 0)
            Stop(SIGKILL);
    }
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    int Port() const { return port_; }

    // The exit status, or 128 + the signal that ended it.
    int Stop(int signal)
    {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // The first line of the program's output, within 10 s.
    static int ReadPort(int fd)
    {
        std::string line;
        char c = 0;
        pollfd ready{fd, POLLIN, 0};
        while (::poll(&ready, 1, 10'000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
            line += c;
        return line.empty() ? 0 : std::stoi(line);
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    return condition();
}

}  // namespace

TEST(CommandLineTest, HelpListsEveryOptionAndOtherMistakesAreRefused)
{
    ASSERT_TRUE(fs::exists(SandboxProgram())) << SandboxProgram() << " (build quillbrook-sandbox)";
    const Outcome help = RunProgram("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--data", "--port", "--tls-cert", "--tls-key", "--max-body", "--storage",
                               "--max-connections", "--set-status", "--help", "admin-token"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(RunProgram("--storage /nowhere --help").status, 0);

    for (const std::string refused : {"", "--data", "--data x --bogus 1", "--data x --max-connections 0",
                                      "--data x --port 70000", "--set-status id"}) {
        SCOPED_TRACE(refused);
        const Outcome run = RunProgram(refused);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
    }
}

TEST(CommandLineTest, ARestartAfterAKillRemovesTheRequestItWasReading)
{
    qbtest::FreshProfile profile;
    qbtest::WriteFile(profile.path("data.json"), std::string(kData));
    const std::string storage = profile.path("storage");
    const std::vector<std::string> arguments = {"--data", profile.path("data.json"), "--storage", storage};
    const std::string incoming = storage + "/incoming";
    {
        SandboxProcess killed(arguments, profile.path("first.err"));
        ASSERT_GT(killed.Port(), 0) << qbtest::ReadFile(profile.path("first.err"));
        Submission s;
        s.data = Base64Lines(std::string(100'000, 'p'));
        const std::string body = SubmitWithFileRequest(s);
        const std::string half = "POST " + kSubmitPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
                                 "SOAPAction: " + SubmitAction(kSubmitWithFile) + "\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() / 2);
        const int fd = ConnectLoopback(killed.Port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, half.data(), half.size(), MSG_NOSIGNAL), static_cast<ssize_t>(half.size()));
        EXPECT_TRUE(WaitFor([&] { return !fs::is_empty(incoming); }));
        EXPECT_EQ(killed.Stop(SIGKILL), 128 + SIGKILL);
        ::close(fd);
        EXPECT_FALSE(fs::is_empty(incoming));
    }

    SandboxProcess restarted(arguments, profile.path("second.err"));
    ASSERT_GT(restarted.Port(), 0) << qbtest::ReadFile(profile.path("second.err"));
    EXPECT_TRUE(fs::is_empty(incoming));
    // The token is printed at start and kept in the storage folder while the sandbox runs.
    std::string token = qbtest::ReadFile(storage + "/admin-token");
    ASSERT_EQ(token.size(), 33u);
    token.pop_back();
    EXPECT_NE(qbtest::ReadFile(profile.path("second.err")).find(token), std::string::npos);
    httplib::Client client("127.0.0.1", restarted.Port());
    const std::string record = "/admin/documents/0123456789abcdef0123456789abcdef";
    EXPECT_EQ(client.Get(record)->status, 401);
    EXPECT_EQ(client.Get(record, {{"Authorization", "Bearer " + token}})->status, 404);
    EXPECT_EQ(restarted.Stop(SIGTERM), 0);
    EXPECT_FALSE(fs::exists(storage + "/admin-token"));
}
