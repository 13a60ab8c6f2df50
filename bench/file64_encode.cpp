// Whole-process figure for File64Coder::EncodeFile against coreutils "base64 -w 64" on the same
// files in the same run: wall time and peak memory of each, one child process per run, and a
// check that both wrote the same bytes.
//
//   file64_encode [runs]        (default 3 runs per tool and size; the best time counts)
//
// The program runs itself as the child: "file64_encode --encode <destination> <source>".
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "coding/File64Coder.h"

namespace {

struct RunResult {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs argv with stdout sent to outPath (when given) and measures it.
RunResult RunChild(const std::vector<std::string>& args, const std::string& outPath)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        if (!outPath.empty()) {
            const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
                ::_exit(126);
            ::close(fd);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return {};
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, elapsed.count(), usage.ru_maxrss};
}

void MakeRandomFile(const std::string& path, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t written = 0; written < size;) {
        for (auto& word : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            word = x;
        }
        const std::size_t n = std::min(size - written, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
}

bool SameContent(const std::string& a, const std::string& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())))
            return false;
        if (!fa || !fb)
            return !fa && !fb;
    }
}

struct Best {
    double seconds = 1e30;
    long peakKiB = 0;
    bool ok = true;

    void Add(const RunResult& r)
    {
        ok = ok && r.ok;
        seconds = std::min(seconds, r.seconds);
        peakKiB = std::max(peakKiB, r.peakKiB);
    }
};

int Compare(const std::string& dir, std::size_t megabytes, int runs)
{
    const std::string source = dir + "/source-" + std::to_string(megabytes) + "MB.bin";
    const std::string ours = dir + "/ours.b64";
    const std::string theirs = dir + "/coreutils.b64";
    MakeRandomFile(source, megabytes << 20);

    Best coder, coreutils;
    for (int run = 0; run < runs; ++run) {
        std::filesystem::remove(ours);  // the coder does not truncate its destination
        coder.Add(RunChild({"/proc/self/exe", "--encode", ours, source}, ""));
        coreutils.Add(RunChild({"base64", "-w", "64", source}, theirs));
    }
    const bool same = SameContent(ours, theirs);
    std::printf("%6zu MB  File64Coder %7.3f s %7ld KiB   base64 -w 64 %7.3f s %7ld KiB   ratio %.2fx  output %s\n",
                megabytes, coder.seconds, coder.peakKiB, coreutils.seconds, coreutils.peakKiB,
                coder.seconds / coreutils.seconds, same ? "identical" : "DIFFERENT");
    std::filesystem::remove(source);
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
    return coder.ok && coreutils.ok && same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--encode") == 0)
        return File64Coder().EncodeFile(argv[2], argv[3]) ? 0 : 1;

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::string dir = (std::filesystem::temp_directory_path() / "file64-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("best of %d runs; peak memory is the child's maximum resident set\n", runs);
    int rc = 0;
    for (const std::size_t megabytes : {10, 100})
        rc |= Compare(dir, megabytes, runs);
    std::filesystem::remove_all(dir);
    return rc;
}
