#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qbwin/regex.h"
#include "support/regex_dialect_cases.h"

using namespace qbwin::regex;
using namespace qbtest::dialect;

namespace {

TEST(Regex, DialectTable)
{
    for (const Case& c : kDialect) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\" text \"" + c.text.substr(0, 60) + "\"");
        ParseError error = ParseError::Unexpected;
        const std::optional<Pattern> pattern = Pattern::Parse(c.pattern, c.ignoreCase, &error);
        EXPECT_EQ(error, c.expected.error);
        EXPECT_EQ(pattern.has_value(), error == ParseError::None);
        if (pattern) {
            EXPECT_EQ(pattern->Match(c.text), c.expected.result);
        }
    }
}

TEST(Regex, MatchGroupsAndTheMatchedText)
{
    struct GroupCase {
        std::string pattern;
        std::string text;
        std::string whole;
        std::vector<std::optional<std::string>> groups;
    } cases[] = {
        {"{[0-9]?[0-9]}:{[0-9][0-9]}", "at 1:57", "1:57", {"1", "57"}},
        {"<{.*?}>.*?</\\0>", "x<head>Contents</head>y", "<head>Contents</head>", {"head"}},
        {"<.*?>", "<abc><def>", "<abc>", {}},
        {"<.*>", "<abc><def>", "<abc><def>", {}},
        {"{a}|{b}", "b", "b", {std::nullopt, "b"}},
        {"({[a-z]},)*", "a,b,", "a,b,", {"b"}},             // a repeated group keeps its last turn
        {"^!({a})\\c", "b", "b", {std::nullopt}},           // nothing escapes a negation
        {"{{\\d}\\d}{}", "x42", "42", {"42", "4", ""}},     // numbered by their opening braces
        {"\\n", "a\r\nb", "\r", {}},                        // CR alone is tried first
        {"{\xC3\xA9+}", "x\xC3\xA9\xC3\xA9y", "\xC3\xA9\xC3\xA9", {"\xC3\xA9\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const auto pattern = Pattern::Parse(c.pattern, true);
        ASSERT_TRUE(pattern);
        EXPECT_EQ(pattern->GroupCount(), c.groups.size());
        Captures captures;
        ASSERT_EQ(pattern->Match(c.text, &captures), MatchResult::Matched);
        EXPECT_EQ(captures.whole, c.whole);
        ASSERT_EQ(captures.groups.size(), c.groups.size());
        for (std::size_t i = 0; i < c.groups.size(); ++i)
            EXPECT_EQ(captures.groups[i], c.groups[i]) << "group " << i;
    }
}

TEST(Regex, CapturesAreLeftAloneWithoutAMatch)
{
    const auto pattern = Pattern::Parse("{a}b");
    ASSERT_TRUE(pattern);
    Captures captures{"before", {"kept"}};
    EXPECT_EQ(pattern->Match("ac", &captures), MatchResult::NotMatched);
    EXPECT_EQ(captures.whole, "before");
    ASSERT_EQ(captures.groups.size(), 1u);
    EXPECT_EQ(captures.groups[0], "kept");
}

TEST(Regex, EachMatchHasTheWholeBudget)
{
    auto pattern = Pattern::Parse("^\\z$");
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->StepBudget(), kDefaultStepBudget);

    const std::string digits(1000, '5');
    pattern->SetStepBudget(100);
    EXPECT_EQ(pattern->Match(digits), MatchResult::BudgetExhausted);

    // Enough for one match is enough for every later one: steps do not carry over.
    pattern->SetStepBudget(5000);
    EXPECT_EQ(pattern->Match(digits), MatchResult::Matched);
    EXPECT_EQ(pattern->Match(digits), MatchResult::Matched);

    pattern->SetStepBudget(0);
    EXPECT_EQ(pattern->Match(""), MatchResult::BudgetExhausted);
}

TEST(Regex, ALongBackReferenceSpendsTheBudget)
{
    // About 6,000 steps take the number and 3,000 more compare it again: one instruction, but
    // each character it compares counts.
    auto pattern = Pattern::Parse("^{\\z}-\\0$");
    ASSERT_TRUE(pattern);
    const std::string number(3000, '8');
    const std::string text = number + "-" + number;
    pattern->SetStepBudget(8000);
    EXPECT_EQ(pattern->Match(text), MatchResult::BudgetExhausted);
    pattern->SetStepBudget(10000);
    EXPECT_EQ(pattern->Match(text), MatchResult::Matched);
}

}  // namespace
