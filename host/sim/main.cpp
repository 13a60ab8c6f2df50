// outlook-sim: the simulated mail client with its registered add-ins, driven by a scenario.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "host/sim/addin_setting.h"
#include "host/sim/library_exports.h"
#include "host/sim/scenario.h"
#include "host/sim/scenario_runner.h"
#include "host/sim/service_check.h"
#include "host/sim/sim_client.h"
#include "host/sim/store_listing.h"
#include "host/sim/web_mode.h"

namespace {

using namespace qbsim;

// A raw string prints as typed, so a backslash is no escape here and the line breaks are what the
// user sees. The options and the defaults 12 and 30 are stated again in Parse and CommandLine;
// change them together.
constexpr const char* kUsage = R"(usage: outlook-sim [options] SCENARIO     run a scenario in the client
       outlook-sim [options] --list        show the store: folders, items, receipts and their status
       outlook-sim [options] --register    register the add-in library (its DllRegisterServer)
       outlook-sim [options] --unregister  remove its registration (its DllUnregisterServer)
       outlook-sim [options] --web         work the client in a web page until interrupted
       outlook-sim --help

The client starts on a profile: everything a user's machine holds (registry, mailbox, address
book, settings). A profile without a mailbox is filled from the examples on first use.

options:
  --profile DIR     the profile (it must exist); default $QB_PROFILE, else
                    ${XDG_DATA_HOME:-$HOME/.local/share}/quillbrook/profile
  --library PATH    the add-in library to register (default: the one built with this program)
  --examples DIR    where a fresh profile's mailbox and address book come from
  --version N       the client's major version for --register, --list, --web (default 12); a
                    scenario says its own with "client version N"
  --timeout S       how long a "wait" step waits, in seconds (default 30)
  --setting N=V     write the add-in's setting N before anything else (a number as a DWORD,
                    else a string), a subkey before a backslash: --setting Advanced\\LogXML=1
                    keeps the exchange log in the profile's Temp folder; may be given
                    more than once, and alone

--web starts the client as for a scenario and serves it, with every dialog it opens, as a
page on 127.0.0.1 only. Its address, with a token for this run, is the first line printed
("web display: http://127.0.0.1:PORT/TOKEN/"); Ctrl-C (or SIGTERM) stops it, with status 0.

A scenario is a text file of steps, one a line; see examples/scenarios/ and the step list in
host/sim/scenario.h. Each step is written to standard output as it runs, with each dialog that
opens. The exit status is 0 when every step held, 1 when one did not, 2 when the client could
not run it (no profile, the add-in not registered, the signing service unreachable, a bad
command line or scenario), each with one line on standard error; --web exits 1 when the page
cannot be served (the port taken).
)";

// Gives the status back so that a caller can report and leave in one statement. The default 2
// stands for a client that could not run; RunScenario passes 1 for a step that did not hold, and
// Web passes on what ServeWeb returned.
int Error(const std::string& line, int status = 2)
{
    std::cerr << "outlook-sim: " << line << "\n";
    return status;
}

// What Parse fills in and main acts on. The initial values serve as defaults, so an option left
// out needs no handling; Run is the initial action because a plain SCENARIO has no option to name
// it. The profile and examples folders get their defaults in Parse instead.
struct CommandLine {
    enum class Action { Run, List, Register, Unregister, Web, Help } action = Action::Run;
    ClientSettings settings;
    std::string library = QB_SIM_LIBRARY;
    std::string scenario;
    std::vector<std::string> addinSettings;
    // Read by Register, List and Web. RunScenario does not use it: there the version comes from
    // the scenario's client steps.
    int version = 12;
    int timeoutSeconds = 30;
};

// Goes through the arguments once, left to right, and stops at the first one it cannot take. A
// repeated option overwrites the earlier value and the last action named wins, so --list --web
// serves the page. The exception is --setting, whose values add up in the order given.
bool Parse(int argc, char** argv, CommandLine& line, std::string& error)
{
    line.settings.profile.dir = DefaultProfileDir();
    line.settings.examplesDir = QB_SIM_EXAMPLES_DIR;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i onto the value, so the loop does not look at it again as an argument. With
        // --timeout 5 a.txt, i goes from 0 to 1 here and the loop carries on at a.txt. The value
        // is taken whatever it looks like, even with a leading dash.
        const auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return nullptr;
            }
            return &args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            line.action = CommandLine::Action::Help;
        } else if (arg == "--list") {
            line.action = CommandLine::Action::List;
        } else if (arg == "--register") {
            line.action = CommandLine::Action::Register;
        } else if (arg == "--unregister") {
            line.action = CommandLine::Action::Unregister;
        } else if (arg == "--web") {
            line.action = CommandLine::Action::Web;
        } else if (arg == "--profile" || arg == "--library" || arg == "--examples" || arg == "--version" ||
                   arg == "--timeout" || arg == "--setting") {
            const std::string* given = value();
            if (!given)
                return false;
            if (arg == "--setting") {
                line.addinSettings.push_back(*given);
            } else if (arg == "--profile") {
                line.settings.profile = {*given, true};
            } else if (arg == "--library") {
                line.library = *given;
            } else if (arg == "--examples") {
                line.settings.examplesDir = *given;
            } else {
                // Only --version and --timeout get this far. std::stoi throws both for text that
                // is no number and for one too large for an int, and the catch turns either into
                // the same message.
                int& number = arg == "--version" ? line.version : line.timeoutSeconds;
                try {
                    number = std::stoi(*given);
                } catch (...) {
                    error = arg + " wants a number, not " + *given;
                    return false;
                }
            }
        } else if (arg.starts_with("-")) {
            error = "unknown option " + arg + " (see --help)";
            return false;
        } else if (line.scenario.empty()) {
            line.scenario = arg;
        } else {
            error = "one scenario at a time (see --help)";
            return false;
        }
    }
    // Settings without a scenario are a complete command: main writes them and stops. The other
    // actions need no scenario.
    if (line.action == CommandLine::Action::Run && line.scenario.empty() && line.addinSettings.empty()) {
        error = "no scenario given (see --help)";
        return false;
    }
    return true;
}

// Both directions take the same path and differ in the export called and the words printed. The
// profile has to be in use before the version is written and the export called, because the
// registry they work on belongs to the profile. A failure at any step ends with status 2.
int Register(const CommandLine& line, bool doRegister)
{
    std::string error;
    if (!UseProfile(line.settings.profile, line.settings.examplesDir, error))
        return Error(error);
    // The library chooses its hive by the installed client's version.
    if (const qbwin::HRESULT hr = qbhost::WriteClientVersion(CurVerOf(line.version)); qbwin::FAILED(hr))
        return Error("the client's version cannot be written: " + DescribeResult(hr));
    // Holds the reason when the library could not be loaded or lacks the export, which says more
    // than the code does. If it is empty, the error line falls back on the described result.
    std::string problem;
    const qbwin::HRESULT hr = RunRegistrationExport(line.library, doRegister, problem);
    if (qbwin::FAILED(hr))
        return Error((doRegister ? "registering " : "unregistering ") + line.library + " failed: " +
                     (problem.empty() ? DescribeResult(hr) : problem));
    std::cout << (doRegister ? "registered " : "unregistered ") << line.library << "\n";
    return 0;
}

// Stops at the first assignment that is refused; those before it are not taken back. It opens the
// profile itself, so it works with no other action on the command line.
int WriteSettings(const CommandLine& line)
{
    std::string error;
    if (!UseProfile(line.settings.profile, line.settings.examplesDir, error))
        return Error(error);
    for (const std::string& assignment : line.addinSettings) {
        if (!WriteAddinSetting(assignment, error))
            return Error(error);
    }
    return 0;
}

int List(CommandLine& line)
{
    // The store can be looked at without the add-in, so the client may start on a profile where it
    // is not registered.
    line.settings.requireAddin = false;
    line.settings.host.curVer = CurVerOf(line.version);
    SimClient client;
    std::string error;
    if (!client.Start(line.settings, error))
        return Error(error);
    ListStore(client.host().session().Store(), std::cout);
    return 0;
}

int Web(CommandLine& line)
{
    line.settings.host.curVer = CurVerOf(line.version);
    std::string error;
    const int status = ServeWeb(line.settings, error);
    return status == 0 ? 0 : Error(error, status);
}

// Tells whether the run needs the signing service, so that RunScenario can stop with one clear
// line before the first step. A click on any ribbon control or button counts, whatever it does;
// opening the options does not. The options must have been through ApplyClientSteps, which can set
// offline.
bool TalksToService(const Scenario& scenario, const qbhost::HostOptions& options)
{
    if (options.offline)
        return false;
    for (const Step& step : scenario.steps) {
        if (step.kind == StepKind::ClickRibbon || step.kind == StepKind::ClickButton)
            return true;
    }
    return false;
}

// The client steps change settings.host, so they are applied before Start is given the settings.
// Whatever goes wrong before the runner starts gives status 2, a run that fails gives 1.
int RunScenario(CommandLine& line)
{
    Scenario scenario;
    std::string error;
    if (!LoadScenario(line.scenario, scenario, error))
        return Error(error);
    if (!ApplyClientSteps(scenario, line.settings.host, error))
        return Error(error);
    SimClient client;
    if (!client.Start(line.settings, error))
        return Error(error);
    if (TalksToService(scenario, line.settings.host) && !ServiceReachable(error))
        return Error(error);
    std::cout << "outlook-sim: " << scenario.name << " on " << line.settings.profile.dir << "\n";
    RunLimits limits;
    // The option sets the bound for waiting steps; the one for checks, limits.check, keeps its
    // default.
    limits.wait = std::chrono::seconds(line.timeoutSeconds);
    ScenarioRunner runner(client, std::cout, limits);
    const bool held = runner.Run(scenario, error);
    // Comes before the result is looked at, so that the client is shut down after a failed run
    // too.
    client.Quit();
    if (!held)
        return Error(error, 1);
    std::cout << "outlook-sim: every step held\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    std::string error;
    if (!Parse(argc, argv, line, error))
        return Error(error);
    // Settings go in before the action, so that a client started afterwards finds them. A failure
    // here keeps the action from starting.
    if (!line.addinSettings.empty()) {
        if (const int status = WriteSettings(line); status != 0)
            return status;
        if (line.action == CommandLine::Action::Run && line.scenario.empty())
            return 0;
    }
    switch (line.action) {
    case CommandLine::Action::Help:
        std::cout << kUsage;
        return 0;
    case CommandLine::Action::List:
        return List(line);
    case CommandLine::Action::Register:
        return Register(line, true);
    case CommandLine::Action::Unregister:
        return Register(line, false);
    case CommandLine::Action::Web:
        return Web(line);
    default:
        return RunScenario(line);
    }
}
