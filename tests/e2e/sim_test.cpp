// outlook-sim as a person runs it: its help, its table of the store, registration through the
// library's exports, and the one line and exit status of each error a user can meet.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "e2e_support.h"
#include "qbwin/registry.h"
#include "support/fresh_profile.h"

namespace e2etest {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The program run to its end; arguments are shell words. Standard error is kept apart, in a
// file of the test's own folder: tests run in parallel processes.
Outcome RunSim(const std::string& errorFile, const std::string& arguments, const std::string& environment = {})
{
    Outcome run;
    const std::string command =
        environment + " " + std::string(QB_OUTLOOK_SIM) + " " + arguments + " 2>" + errorFile;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = qbtest::ReadFile(errorFile);
    std::remove(errorFile.c_str());
    return run;
}

class Sim : public qbtest::ProfileTest {
protected:
    Outcome RunSim(const std::string& arguments, const std::string& environment = {}) const
    {
        return e2etest::RunSim(profile_.path("sim-stderr.txt"), arguments, environment);
    }
    std::string Profile() const { return "--profile " + profile_.dir(); }
    // What the add-in will read: its key in this profile's user hive, shown as text.
    static void ExpectAddinSetting(const std::string& subKey, const std::string& name, const std::string& expected)
    {
        using namespace qbwin;
        std::string path = "Software\\Quillbrook\\Quillbrook for Outlook";
        if (!subKey.empty())
            path += "\\" + subKey;
        HKEY key{};
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path, KEY_READ, &key), ERROR_SUCCESS) << path;
        std::uint8_t data[256] = {};
        DWORD type = 0, size = sizeof data;
        EXPECT_EQ(RegQueryValueEx(key, name, &type, data, &size), ERROR_SUCCESS) << name;
        RegCloseKey(key);
        std::uint32_t number = 0;
        std::memcpy(&number, data, sizeof number);
        const std::string text = type == REG_DWORD ? std::to_string(number) : reinterpret_cast<const char*>(data);
        EXPECT_EQ(text, expected) << name;
    }
    std::string Scenario(const std::string& name, const std::string& text) const
    {
        const std::string path = profile_.path(name);
        qbtest::WriteFile(path, text);
        return path;
    }
};

TEST_F(Sim, HelpListAndRegistration)
{
    const Outcome help = RunSim("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--register"), std::string::npos);
    EXPECT_NE(help.out.find("SCENARIO"), std::string::npos);
    EXPECT_NE(help.out.find("--web"), std::string::npos);

    const Outcome list = RunSim(Profile() + " --list");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("Inbox          mail     Lease for 12 Harbour Row"), std::string::npos)
        << "a fresh profile from the examples:\n" << list.out;

    const Outcome registered = RunSim(Profile() + " --register --version 11");
    EXPECT_EQ(registered.status, 0) << registered.err;
    EXPECT_EQ(registered.out, std::string("registered ") + kLibrary + "\n");
    EXPECT_EQ(RunSim(Profile() + " --unregister").status, 0);

    // A setting alone is written into the add-in's key and nothing else runs.
    const Outcome set = RunSim(Profile() + " --setting 'Advanced\\LogXML=1' --setting Server=production");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "");
    const Outcome listed = RunSim(Profile() + " --list");
    EXPECT_EQ(listed.status, 0) << listed.err;
    ExpectAddinSetting("Advanced", "LogXML", "1");
    ExpectAddinSetting("", "Server", "production");
}

TEST_F(Sim, EachErrorIsOneLineAndAFailingExit)
{
    const std::string steps = Scenario("steps.txt", "client version 11\nnew mail\nset Subject \"Hi\"\n");
    const std::string sending = Scenario("send.txt", "new mail\nclick ribbon pcmSend\nwait closed\n");
    const std::string failing = Scenario("fail.txt", "client version 11\nexpect folder Tasks count 7\n");
    const std::string broken = Scenario("broken.txt", "new mail\nfly away\n");
    struct Case {
        const char* what;
        std::string arguments;
        std::string environment;
        int status;
        std::string line;  // the one line on standard error
    };
    const Case cases[] = {
        {"no profile", "--profile /nonexistent/profile " + steps, "", 2,
         "outlook-sim: no profile at /nonexistent/profile\n"},
        {"not registered", Profile() + " " + steps, "", 2,
         "outlook-sim: the add-in Quillbrook.OutlookAddin is not registered (run outlook-sim --register)\n"},
        {"the web page, not registered", Profile() + " --web", "", 2,
         "outlook-sim: the add-in Quillbrook.OutlookAddin is not registered (run outlook-sim --register)\n"},
        {"the web page, no profile", "--profile /nonexistent/profile --web", "", 2,
         "outlook-sim: no profile at /nonexistent/profile\n"},
        {"an unknown option", "--fly", "", 2, "outlook-sim: unknown option --fly (see --help)\n"},
        {"a setting without its name", Profile() + " --setting 'Advanced\\=1'", "", 2,
         "outlook-sim: --setting wants NAME=VALUE, not Advanced\\=1\n"},
        {"a scenario that does not read", Profile() + " " + broken, "", 2,
         "outlook-sim: " + broken + ": line 2: not a step: fly away\n"},
        {"a machine hive the user may not write", Profile() + " --register --version 12", "QB_HKLM_READONLY=1", 2,
         std::string("outlook-sim: registering ") + kLibrary + " failed: 0x80070005 (access denied)\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = RunSim(c.arguments, c.environment);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.err, c.line) << c.what;
    }

    ASSERT_EQ(RunSim(Profile() + " --register --version 11").status, 0);
    const Outcome fails = RunSim(Profile() + " --timeout 1 " + failing);
    EXPECT_EQ(fails.status, 1);
    EXPECT_EQ(fails.err,
              "outlook-sim: step at line 2 (expect folder Tasks count 7) did not hold: the folder Tasks holds 1 items\n");
    EXPECT_NE(fails.out.find("FAILED: the folder Tasks holds 1 items"), std::string::npos) << fails.out;

    // Nothing answers where the settings say the service is.
    const Outcome unreachable =
        RunSim(Profile() + " " + sending, "QB_CONNECT_TO=sandbox.quillbrook.test:443:127.0.0.1:9");
    EXPECT_EQ(unreachable.status, 2);
    EXPECT_NE(unreachable.err.find("cannot be reached"), std::string::npos) << unreachable.err;
    EXPECT_EQ(unreachable.err.find('\n'), unreachable.err.size() - 1) << "one line: " << unreachable.err;
}

}  // namespace
}  // namespace e2etest
