#include "support/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qbbench {

namespace {

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

[[noreturn]] void ExecChild(const std::vector<std::string>& args, const std::string& stdoutPath)
{
    if (!stdoutPath.empty()) {
        const int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
            ::_exit(126);
        ::close(fd);
    }
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace

ProcessFigures RunProcess(const std::vector<std::string>& args, const std::string& stdoutPath)
{
    if (args.empty())
        return {};
    std::fflush(nullptr);  // nothing buffered here may be written twice
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return {};
    if (pid == 0)
        ExecChild(args, stdoutPath);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return {};
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, wall.count(),
            Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

ProcessFigures InSequence(const ProcessFigures& first, const ProcessFigures& second)
{
    return {first.ok && second.ok, first.wallSeconds + second.wallSeconds, first.cpuSeconds + second.cpuSeconds,
            std::max(first.peakKiB, second.peakKiB)};
}

long PeakFloor()
{
    const ProcessFigures run = RunProcess({"true"});
    return run.ok ? run.peakKiB : -1;
}

std::string SelfProgram()
{
    return std::filesystem::canonical("/proc/self/exe").string();
}

void RunSeries::Add(const ProcessFigures& run)
{
    ok_ = ok_ && run.ok;
    wall_.push_back(run.wallSeconds);
    cpu_.push_back(run.cpuSeconds);
    peak_.push_back(static_cast<double>(run.peakKiB));
}

ProcessFigures RunSeries::Median() const
{
    return {ok(), qbbench::Median(wall_), qbbench::Median(cpu_), static_cast<long>(qbbench::Median(peak_))};
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qbbench
