// outlook-sim running the example send and sync scenarios end to end: the registered library
// loaded by the client, the sandbox program as the signing service, the store's table showing
// the receipt before and after the document was signed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "e2e_support.h"
#include "host/sim/scenario.h"
#include "qbwin/registry.h"
#include "service/Credentials.h"
#include "settings/Config.h"
#include "support/fresh_profile.h"

namespace e2etest {
namespace {

using namespace qbwin;

const std::string kExamples = QB_EXAMPLES_DIR;

// The sandbox program serving plain HTTP on a free port until the object goes.
class Sandbox {
public:
    explicit Sandbox(const std::string& storage)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::execl(QB_SANDBOX, QB_SANDBOX, "--data", (kExamples + "/sandbox-data.json").c_str(), "--storage",
                    storage.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        stream_ = ::fdopen(out[0], "r");
        // Its port is the first line that is only digits.
        char line[256];
        while (stream_ && std::fgets(line, sizeof line, stream_)) {
            const std::string text(line);
            if (std::regex_match(text, std::regex("[0-9]+\n"))) {
                port_ = std::stoi(text);
                break;
            }
        }
    }
    ~Sandbox()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stream_)
            std::fclose(stream_);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    FILE* stream_ = nullptr;
    int port_ = 0;
};

struct Finished {
    int status = -1;
    std::string out;
};

Finished Shell(const std::string& command)
{
    Finished run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class Scenarios : public qbtest::ProfileTest {};

TEST_F(Scenarios, ASendAndASyncThroughTheLoadedLibrary)
{
    const std::string storage = profile_.path("sandbox");
    const Sandbox sandbox(storage);
    ASSERT_GT(sandbox.Port(), 0);
    const std::string sim = std::string(QB_OUTLOOK_SIM) + " --profile " + profile_.dir();
    const std::string env = "QB_CONNECT_TO=sandbox.quillbrook.test:80:127.0.0.1:" + std::to_string(sandbox.Port()) + " ";
    ASSERT_EQ(Shell(sim + " --register").status, 0);
    {
        // The sandbox here speaks plain HTTP: the add-in's SSL setting off.
        RegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSettingsKey, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
        const DWORD off = 0;
        ASSERT_EQ(RegSetValueEx(key.get(), "SSL", REG_DWORD, reinterpret_cast<const std::uint8_t*>(&off), sizeof off),
                  ERROR_SUCCESS);
    }

    const Finished send = Shell(env + sim + " " + kExamples + "/scenarios/send-contract.txt");
    ASSERT_EQ(send.status, 0) << send.out;
    EXPECT_NE(send.out.find("[dialog \"Quillbrook-It Wizard\" opens]"), std::string::npos) << send.out;
    EXPECT_NE(send.out.find("outlook-sim: every step held"), std::string::npos);

    const Finished before = Shell(sim + " --list");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(before.out, found, std::regex("receipt .*document ([0-9a-f]+), status in progress")))
        << before.out;
    const std::string id = found[1];
    ASSERT_EQ(Shell(std::string(QB_SANDBOX) + " --storage " + storage + " --set-status " + id + " Completed").status, 0);

    const Finished sync = Shell(env + sim + " " + kExamples + "/scenarios/sync-receipts.txt");
    ASSERT_EQ(sync.status, 0) << sync.out;
    const Finished after = Shell(sim + " --list");
    EXPECT_NE(after.out.find("document " + id + ", status complete, signed copy attached"), std::string::npos)
        << after.out;
}

TEST_F(Scenarios, TheOfflineNoticeScenarioHolds)
{
    const std::string sim = std::string(QB_OUTLOOK_SIM) + " --profile " + profile_.dir();
    ASSERT_EQ(Shell(sim + " --register").status, 0);
    const Finished run = Shell(sim + " " + kExamples + "/scenarios/offline-notice.txt");
    EXPECT_EQ(run.status, 0) << run.out;
}

TEST(ScenarioSteps, AQuotedWordIsAValueNeverAStepsWord)
{
    using qbsim::StepKind;
    const struct Case {
        const char* line;
        StepKind kind;
        std::vector<std::string> args;
    } cases[] = {
        {"open options", StepKind::OpenOptions, {}},
        {"open \"options\"", StepKind::Open, {"options"}},
        {"open \"Supply contract\"", StepKind::Open, {"Supply contract"}},
        {"click \"button\"", StepKind::ClickControl, {"button"}},
        {"click button \"Sync\"", StepKind::ClickButton, {"Sync"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        qbsim::Scenario scenario;
        std::string error;
        ASSERT_TRUE(qbsim::ParseScenario(c.line, scenario, error)) << error;
        ASSERT_EQ(scenario.steps.size(), 1u);
        EXPECT_EQ(scenario.steps[0].kind, c.kind);
        EXPECT_EQ(scenario.steps[0].args, c.args);
    }
    qbsim::Scenario scenario;
    std::string error;
    EXPECT_FALSE(qbsim::ParseScenario("open options now", scenario, error));
    EXPECT_EQ(error, "line 1: not a step: open options now");
}

TEST_F(Scenarios, TheOptionsPageScenarioStoresWhatItChanged)
{
    const std::string sim = std::string(QB_OUTLOOK_SIM) + " --profile " + profile_.dir();
    ASSERT_EQ(Shell(sim + " --register").status, 0);
    const Finished prefs = Shell(sim + " --register --library " + QB_QUILLPREFS);
    ASSERT_EQ(prefs.status, 0) << prefs.out;
    CCredentials account;
    account.UserName = "ada.lindqvist@example.com";
    account.ContextIdentifier = "ctx-ada";
    CConfig().SetCredentials(account, "sandbox");

    const Finished run = Shell(sim + " " + kExamples + "/scenarios/options-page.txt");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("[dialog \"Options\" opens]"), std::string::npos) << run.out;
    CConfig config;
    std::string server;
    EXPECT_EQ(config.GetString("Server", server), S_OK);
    EXPECT_EQ(server, "production");
    DWORD gotoShortcuts = 1;
    EXPECT_EQ(config.GetDword("GotoShortcuts", gotoShortcuts), S_OK);
    EXPECT_EQ(gotoShortcuts, 0u) << "the box was ticked, and the click cleared it";
    CCredentials stored;
    EXPECT_EQ(config.GetCredentials(stored, "production"), S_OK);
    EXPECT_EQ(stored.UserName, account.UserName) << "the account shown is kept for the server chosen";
}

}  // namespace
}  // namespace e2etest
