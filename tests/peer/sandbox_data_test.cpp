// Loading the data file: the shipped example, and files that must be refused with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer/sandbox_data.h"
#include "support/fresh_profile.h"

using qbpeer::SandboxData;

TEST(SandboxDataTest, TheShippedExampleLoadsWithARealisticSet)
{
    std::string error;
    const SandboxData data = SandboxData::FromFile(qbtest::DataPath("../../examples/sandbox-data.json"), error);
    ASSERT_EQ(error, "");
    EXPECT_GE(data.accounts.size(), 2u);
    EXPECT_GE(data.templates.size(), 3u);
    bool emailText = false, role = false, list = false, date = false;
    for (const auto& record : data.templates) {
        for (const auto& parameter : record.parameters) {
            for (const auto& [name, value] : parameter) {
                emailText |= name == "Tag" && value == "Email_Text";
                role |= name == "Tag" && value.find('.') != std::string::npos && value.front() != '.';
                list |= name == "Regex" && value.find('|') != std::string::npos && value.find('(') == std::string::npos;
                date |= name == "Regex" && value == "^(0[1-9]|1[012])[- /.](0[1-9]|[12][0-9]|3[01])[- /.](19|20)\\d\\d$";
            }
        }
    }
    EXPECT_TRUE(emailText && role && list && date);
    const qbpeer::Account& restricted = data.accounts[1];
    EXPECT_EQ(data.TemplatesOf(restricted).size(), restricted.templates.size());
}

TEST(SandboxDataTest, FaultyFilesAreRefusedWithTheReason)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"{", "parse error"},
        {"[]", "top level"},
        {R"({"Accounts": {}})", "must be a list"},
        {R"({"Accounts": [{"UserName": "a"}]})", "ContextIdentifier"},
        {R"({"Accounts": [{"UserName": "a", "ContextIdentifier": 5}]})", "ContextIdentifier"},
        {R"({"Accounts": [{"UserName": "a", "ContextIdentifier": "c", "Templates": ["X"]}]})", "unknown template \"X\""},
        {R"({"Templates": [{"Name": "no id"}]})", "Id"},
        {R"({"Templates": [{"Id": "T", "Nmae": "typo"}]})", "unknown field \"Nmae\""},
        {R"({"Templates": [{"Id": "T", "Parameters": [{"Name": "p", "Required": 1}]}]})", "Parameters[0].Required"},
    };
    for (const auto& [json, reason] : cases) {
        SCOPED_TRACE(json);
        std::string error;
        const SandboxData data = SandboxData::FromJson(json, error);
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_TRUE(data.accounts.empty() && data.templates.empty());
    }
    std::string error;
    SandboxData::FromFile("/nonexistent/sandbox.json", error);
    EXPECT_NE(error.find("/nonexistent/sandbox.json"), std::string::npos);
}
