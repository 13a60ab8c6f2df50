// ScenarioRunner: plays a scenario in a started client, as a person would, and writes what
// they would have seen to a transcript.
//
// A person's commands open modal dialogs, and the script goes on inside them: every step runs
// from a timer of the runner's own window, so the innermost running loop (the client's, or a
// dialog's) takes it, after the input earlier steps gave. A step that starts a command first
// sets the timer of the next step, then clicks. Waits and checks look again every 20 ms up to
// their bound. The first step that does not hold ends the run: WM_QUIT then closes every open
// loop, innermost first.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "host/core/session.h"
#include "host/sim/scenario.h"
#include "host/sim/sim_client.h"
#include "qbwin/window.h"

namespace qbsim {

// The client settings of the scenario's "client" steps, over the given ones; false with the
// reason for one that is not known.
bool ApplyClientSteps(const Scenario& scenario, qbhost::HostOptions& options, std::string& error);

struct RunLimits {
    std::chrono::milliseconds wait{30000};   // a "wait" step
    std::chrono::milliseconds check{5000};   // an "expect" step
};

class ScenarioRunner {
public:
    ScenarioRunner(SimClient& client, std::ostream& transcript, RunLimits limits = {});
    ~ScenarioRunner();
    ScenarioRunner(const ScenarioRunner&) = delete;
    ScenarioRunner& operator=(const ScenarioRunner&) = delete;

    // True when every step held; else failure says which step and why, in one line.
    bool Run(const Scenario& scenario, std::string& failure);

private:
    enum class Outcome { Held, Failed, NotYet };

    void Next();
    void ScheduleNext(qbwin::UINT delayMs);
    void Finish();
    void Fail(const Step& step, const std::string& why);
    Outcome Perform(const Step& step, std::string& why);
    Outcome Window(const Step& step, std::string& why);
    Outcome Command(const Step& step, std::string& why);
    Outcome OpenOptions(std::string& why);
    Outcome Dialog(const Step& step, std::string& why);
    Outcome Check(const Step& step, std::string& why);
    std::string Path(const std::string& file) const;

    SimClient& client_;
    std::ostream& out_;
    RunLimits limits_;
    qbwin::HWND window_{};
    const Scenario* scenario_ = nullptr;
    std::size_t index_ = 0;
    bool finished_ = false;
    std::string failure_;
    std::chrono::steady_clock::time_point deadline_{};
    bool waiting_ = false;
};

}  // namespace qbsim
