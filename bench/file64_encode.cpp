// Whole-process figure for File64Coder::EncodeFile against coreutils "base64 -w 64" on the same
// files in the same run: wall time, CPU time and peak memory of each, a fresh child process per
// run, the two tools alternating, medians of the runs, and a check that both wrote the same bytes.
//
// An empty source gives each tool's start-up (this program loads the whole client's libraries,
// base64 almost nothing); the encoding figures are also shown with that start-up taken off,
// which is what a 10 MB run is mostly made of.
//
//   file64_encode [runs]        (default 5 runs per tool and size)
//
// The program runs itself as the child: "file64_encode --encode <destination> <source>".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "coding/File64Coder.h"
#include "support/child_process.h"
#include "support/random_file.h"

namespace {

using namespace qbbench;

bool SameContent(const std::string& a, const std::string& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())))
            return false;
        if (!fa || !fb)
            return !fa && !fb;
    }
}

struct Medians {
    ProcessFigures coder, coreutils;
    bool same = false;
};

Medians Compare(const std::string& dir, std::size_t megabytes, int runs)
{
    const std::string source = dir + "/source-" + std::to_string(megabytes) + "MB.bin";
    const std::string ours = dir + "/ours.b64";
    const std::string theirs = dir + "/coreutils.b64";
    Medians result;
    if (!WriteRandomFile(source, megabytes << 20))
        return result;
    RunSeries coder, coreutils;
    for (int run = 0; run < runs; ++run) {
        std::filesystem::remove(ours);  // the coder does not truncate its destination
        coder.Add(RunProcess({SelfProgram(), "--encode", ours, source}));
        coreutils.Add(RunProcess({"base64", "-w", "64", source}, theirs));
    }
    result = {coder.Median(), coreutils.Median(), coder.ok() && coreutils.ok() && SameContent(ours, theirs)};
    std::filesystem::remove(source);
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
    return result;
}

void PrintRow(const char* size, const Medians& m)
{
    std::printf("%-9s %8.3f %8.3f %9ld   %8.3f %8.3f %9ld   %6.2fx  %s\n", size, m.coder.wallSeconds,
                m.coder.cpuSeconds, m.coder.peakKiB, m.coreutils.wallSeconds, m.coreutils.cpuSeconds,
                m.coreutils.peakKiB, m.coder.wallSeconds / m.coreutils.wallSeconds,
                m.same ? "identical" : "DIFFERENT");
}

// Wall time without the start-up, and the throughput it gives.
void PrintNet(std::size_t megabytes, const Medians& m, const Medians& startUp)
{
    const double ours = m.coder.wallSeconds - startUp.coder.wallSeconds;
    const double theirs = m.coreutils.wallSeconds - startUp.coreutils.wallSeconds;
    std::printf("%6zu MB without start-up: File64Coder %.3f s (%.0f MB/s), base64 %.3f s (%.0f MB/s), ratio %.2fx\n",
                megabytes, ours, megabytes / ours, theirs, megabytes / theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--encode") == 0)
        return File64Coder().EncodeFile(argv[2], argv[3]) ? 0 : 1;

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string dir = (std::filesystem::temp_directory_path() / "file64-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("%d alternating runs per tool and size, medians; peak = the child's maximum resident set "
                "(a child that only exits shows %ld KiB)\n",
                runs, PeakFloor());
    std::printf("%-9s %8s %8s %9s   %8s %8s %9s   %7s\n", "source", "coder s", "cpu s", "peak KiB", "base64 s",
                "cpu s", "peak KiB", "ratio");
    const Medians startUp = Compare(dir, 0, runs);
    PrintRow("empty", startUp);
    std::vector<std::pair<std::size_t, Medians>> sized;
    bool ok = startUp.same;
    for (const std::size_t megabytes : {10, 100}) {
        sized.emplace_back(megabytes, Compare(dir, megabytes, runs));
        PrintRow((std::to_string(megabytes) + " MB").c_str(), sized.back().second);
        ok = ok && sized.back().second.same;
    }
    for (const auto& [megabytes, medians] : sized)
        PrintNet(megabytes, medians, startUp);
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
