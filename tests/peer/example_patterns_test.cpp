// The shipped data file's parameter patterns, read the way the client reads them: in the
// platform's dialect, parsed case-insensitively, searched (anchored by "^" and "$").
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "peer/sandbox_data.h"
#include "qbwin/regex.h"
#include "support/example_pattern_cases.h"
#include "support/fresh_profile.h"

using namespace qbtest::examples;

TEST(ExamplePatternsTest, EachPatternMeansWhatItsPromptSaysInThePlatformsDialect)
{
    std::string error;
    const qbpeer::SandboxData data =
        qbpeer::SandboxData::FromFile(qbtest::DataPath("../../examples/sandbox-data.json"), error);
    ASSERT_EQ(error, "");
    std::set<std::string> covered;
    for (const PatternCase& c : kCases) {
        const std::string text = PatternOf(data, c.templateId, c.parameter);
        SCOPED_TRACE(std::string(c.parameter) + ": " + text);
        ASSERT_FALSE(text.empty());
        covered.insert(std::string(c.templateId) + "/" + c.parameter);
        qbwin::regex::ParseError parseError{};
        const std::optional<qbwin::regex::Pattern> pattern = qbwin::regex::Pattern::Parse(text, true, &parseError);
        ASSERT_TRUE(pattern) << "parse error " << static_cast<int>(parseError);
        for (const char* value : c.good)
            EXPECT_EQ(pattern->Match(value), qbwin::regex::MatchResult::Matched) << value;
        for (const char* value : c.bad)
            EXPECT_EQ(pattern->Match(value), qbwin::regex::MatchResult::NotMatched) << value;
    }
    // A pattern added to the file needs a case here. (Priority's "Low||High" offers an empty
    // choice, so as a pattern it takes anything.)
    for (const qbpeer::TemplateRecord& templ : data.templates) {
        for (const qbpeer::Attributes& p : templ.parameters) {
            std::string name;
            bool hasRegex = false;
            for (const auto& [key, value] : p) {
                name = key == "Name" ? value : name;
                hasRegex |= key == "Regex";
            }
            if (hasRegex && name != "Priority") {
                EXPECT_TRUE(covered.count(templ.id + "/" + name)) << templ.id << "/" << name << " has no case";
            }
        }
    }
}
