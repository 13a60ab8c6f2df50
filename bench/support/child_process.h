// One program run as a child process and what it cost: wall time from fork to exit, CPU time
// (user + system) and peak resident set, as wait4 reports them for that child alone.
//
// A child that forks and then executes a program keeps, in its peak, the pages it shared
// with its parent at the fork; the drivers stay small and print PeakFloor() beside their
// figures so that floor is visible.
#pragma once

#include <string>
#include <vector>

namespace qbbench {

struct ProcessFigures {
    bool ok = false;  // exited with status 0
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
};

// Runs args (args[0] looked up on PATH) with stdout sent to stdoutPath when one is given.
ProcessFigures RunProcess(const std::vector<std::string>& args, const std::string& stdoutPath = {});

// Two runs one after the other as one: times add up, the peak is the larger one.
ProcessFigures InSequence(const ProcessFigures& first, const ProcessFigures& second);

// The peak a child reports when it does nothing but exit ("true").
long PeakFloor();

// This program's own file, for running itself in one of its modes.
std::string SelfProgram();

// Median of each figure over the runs of one kind.
class RunSeries {
public:
    void Add(const ProcessFigures& run);
    bool ok() const { return ok_ && !wall_.empty(); }
    ProcessFigures Median() const;

private:
    bool ok_ = true;
    std::vector<double> wall_, cpu_, peak_;
};

double Median(std::vector<double> values);

// The whole of a small text file (a child's stdout); empty when it cannot be read.
std::string ReadText(const std::string& path);

}  // namespace qbbench
