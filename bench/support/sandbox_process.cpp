#include "support/sandbox_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace qbbench {

SandboxProcess::SandboxProcess(const std::string& dataFile, const std::string& storage)
{
    int out[2];
    if (::pipe(out) != 0)
        return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(QB_SANDBOX_PROGRAM, QB_SANDBOX_PROGRAM, "--data", dataFile.c_str(), "--port", "0", "--storage",
                storage.c_str(), "--max-body", "4000000000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // The first line it prints is its port; a program that failed closes the pipe instead.
    char line[32] = {};
    const ssize_t n = pid_ > 0 ? ::read(out[0], line, sizeof line - 1) : -1;
    ::close(out[0]);
    port_ = n > 0 ? std::atoi(line) : 0;
}

SandboxProcess::~SandboxProcess()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

std::string SandboxProcess::ExampleData()
{
    return QB_EXAMPLES_DIR "/sandbox-data.json";
}

long SandboxProcess::StatusKiB(const std::string& field) const
{
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + field.size());
    }
    return -1;
}

}  // namespace qbbench
