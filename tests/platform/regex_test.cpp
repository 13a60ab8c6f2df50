#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qbwin/regex.h"

using namespace qbwin::regex;

namespace {

struct Expected {
    MatchResult result;
    ParseError error = ParseError::None;
};

constexpr Expected kMatch{MatchResult::Matched};
constexpr Expected kNoMatch{MatchResult::NotMatched};
constexpr Expected kOutOfSteps{MatchResult::BudgetExhausted};
constexpr Expected Malformed(ParseError error) { return {MatchResult::NotMatched, error}; }

struct Case {
    std::string pattern;
    std::string text;
    Expected expected;
    bool ignoreCase = true;  // the parameter check always parses this way
};

std::string Nested(int depth)
{
    return std::string(depth, '(') + "a" + std::string(depth, ')');
}

// The pattern the parameter check puts in place of any service pattern that contains "@".
const std::string kAddress = "^[a-zA-Z0-9\\._%\\+\\-]+@([a-zA-Z0-9-]+\\.)+\\c\\c\\c?\\c?$";
const std::string kDate = "^(0[1-9]|1[012])[- /.](0[1-9]|[12][0-9]|3[01])[- /.](19|20)\\d\\d$";
const std::string kManyA(40, 'a');

const std::vector<Case> kDialect = {
    // Matching searches the text; "^" and "$" anchor only as first and last character.
    {"abc", "xxabcxx", kMatch},
    {"abc", "ab", kNoMatch},
    {"", "anything", kMatch},
    {"^abc", "xabc", kNoMatch},
    {"abc$", "abcx", kNoMatch},
    {"^abc$", "ABC", kMatch},
    {"^abc$", "ABC", kNoMatch, false},
    {"a^b", "a^b", kMatch},
    {"a$b", "a$b", kMatch},
    {"a$|b$", "xa", kNoMatch},
    {"a$|b$", "xb", kMatch},
    {"^cat|dog$", "cat food", kMatch},
    // "." and classes take one code point; a stray byte is a character of its own.
    {".", "", kNoMatch},
    {"^.$", "\xC3\xA9", kMatch},
    {"^..$", "\xC3\xA9", kNoMatch},
    {"^.$", "\xF0\x9F\x98\x80", kMatch},
    {"^.$", "\xFF", kMatch},
    {"^[\xC3\xA9\xC3\xA8]+$", "\xC3\xA8\xC3\xA9", kMatch},
    {"^[^\xC3\xA9]$", "\xC3\xA8", kMatch},
    {"^\xC3\xA9$", "\xC3\x89", kNoMatch},  // only ASCII letters fold
    {"^[abc]+$", "cab", kMatch},
    {"^[abc]+$", "cad", kNoMatch},
    {"^[^abc]$", "d", kMatch},
    {"^[^abc]$", "B", kNoMatch},
    {"^[a-c]$", "B", kMatch},
    {"^[a-c]$", "B", kNoMatch, false},
    {"^[- /.]+$", "- /.", kMatch},
    {"^[a-]$", "-", kMatch},
    {"^[\\]\\-]+$", "]-]", kMatch},
    {"^[a\\-z]$", "m", kNoMatch},
    {"[\\d]", "d", kMatch},  // no abbreviations inside a class
    {"[\\d]", "5", kNoMatch},
    // Repeats, greedy and lazy, and "( )" groups.
    {"^ab?c$", "ac", kMatch},
    {"^ab?c$", "abbc", kNoMatch},
    {"^ab*c$", "abbbc", kMatch},
    {"^ab+c$", "ac", kNoMatch},
    {"^a.*?c$", "abcbc", kMatch},
    {"^a.+?$", "a", kNoMatch},
    {"^a??b$", "ab", kMatch},
    {"^(ab)+$", "ababab", kMatch},
    {"^(ab)+$", "ababa", kNoMatch},
    {"^(cat|dog)s?$", "dogs", kMatch},
    {"^(\\d+,)*\\d+$", "1,23,456", kMatch},
    // "!": the next piece must not match here.
    {"^a!b", "ab", kNoMatch},
    {"^a!b", "ac", kMatch},
    {"^a!b", "a", kMatch},
    {"^!(foo)\\w$", "bar", kMatch},
    {"^!(foo)\\w$", "foox", kNoMatch},
    // Abbreviations; any other escaped character is itself.
    {"^\\a+$", "ab12", kMatch},
    {"^\\a+$", "ab-12", kNoMatch},
    {"^a\\bb$", "a\tb", kMatch},
    {"^a\\bb$", "a b", kMatch},
    {"^a\\bb$", "a_b", kNoMatch},
    {"^\\c$", "x", kMatch},
    {"^\\c$", "1", kNoMatch},
    {"^\\d\\d$", "42", kMatch},
    {"^\\d\\d$", "4a", kNoMatch},
    {"^\\h+$", "DeadBeef09", kMatch},
    {"^\\h+$", "xyz", kNoMatch},
    {"^a\\nb$", "a\r\nb", kMatch},
    {"^a\\nb$", "a\nb", kMatch},
    {"^a\\nb$", "a\rb", kMatch},
    {"^a\\nb$", "a\n\rb", kNoMatch},
    {"^\\q$", "\"it's\"", kMatch},
    {"^\\q$", "'say \"hi\"'", kMatch},
    {"^\\q$", "\"open", kNoMatch},
    {"^\\w$", "Word", kMatch},
    {"^\\w$", "two words", kNoMatch},
    {"^\\z$", "2024", kMatch},
    {"^\\z$", "20x", kNoMatch},
    {"^\\s\\t\\r$", "str", kMatch},
    {"^\\.\\+\\*\\?\\|\\{\\(\\[\\!\\^\\$\\\\$", ".+*?|{([!^$\\", kMatch},
    // Back-references to "{ }" match groups, counted from 0.
    {"^{\\w}-\\0$", "abc-abc", kMatch},
    {"^{\\w}-\\0$", "abc-abd", kNoMatch},
    {"^{\\w}-\\0$", "abc-ABC", kMatch},
    {"^{\\w}-\\0$", "abc-ABC", kNoMatch, false},
    {"<{.*?}>.*?</\\0>", "<head>Contents</head>", kMatch},
    {"^{a}?b\\0$", "b", kNoMatch},  // a group that took no part matches nothing
    {"^{a}?b\\0$", "aba", kMatch},
    {"^{a}{b}{c}{d}{e}{f}{g}{h}{i}{j}{k}\\10$", "abcdefghijkk", kMatch},
    // The built-in address pattern.
    {kAddress, "john.smith@example.com", kMatch},
    {kAddress, "JOHN.SMITH@EXAMPLE.COM", kMatch},
    {kAddress, "a+b%c_d-e@mail.example.co.uk", kMatch},
    {kAddress, "john@example", kNoMatch},
    {kAddress, "john@example.c", kNoMatch},
    {kAddress, "john@example.abcde", kNoMatch},
    {kAddress, "john@example.info", kMatch},
    {kAddress, "john@@example.com", kNoMatch},
    {kAddress, "@example.com", kNoMatch},
    {kAddress, "john@exa_mple.com", kNoMatch},
    {kAddress, "john@example.com ", kNoMatch},
    {kAddress, "j\xC3\xB6hn@example.com", kNoMatch},
    // The sandbox's patterns, read in this dialect: "{3}" is a match group of "3", not a
    // counter, and "\s" is the letter s.
    {"^[^@\\s]+@[^@\\s]+\\.[A-Za-z]{2,}$", "john@example.com", kNoMatch},
    {"^[^@\\s]+@[^@\\s]+\\.[A-Za-z]{2,}$", "jo@ex.c2,", kMatch},
    {"^[^@\\s]+@[^@\\s]+$", "john@example.com", kMatch},
    {"^[^@\\s]+@[^@\\s]+$", "Sam@example.com", kNoMatch},
    {"^[^@\\s]+@[^@\\s]+$", "a b@c", kMatch},
    {kDate, "12/31/1999", kMatch},
    {kDate, "02-29-2024", kMatch},
    {kDate, "07.04 2001", kMatch},
    {kDate, "13/01/2000", kNoMatch},
    {kDate, "1/1/2000", kNoMatch},
    {kDate, "12/31/2100", kNoMatch},
    {"1 year|2 years|5 years", "2 years", kMatch},
    {"1 year|2 years|5 years", "3 years", kNoMatch},
    {"1 year|2 years|5 years", "12 years", kMatch},
    {"Yes|No", "yes", kMatch},
    {"Yes|No", "Maybe", kNoMatch},
    {"Yes|No", "Nope", kMatch},
    {"^[A-Z]{3}[0-9]{6}$", "ABC123456", kNoMatch},
    {"^[A-Z]{3}[0-9]{6}$", "a306", kMatch},
    {"^[0-9]+(\\.[0-9]{2})?$", "12", kMatch},
    {"^[0-9]+(\\.[0-9]{2})?$", "12.52", kMatch},
    {"^[0-9]+(\\.[0-9]{2})?$", "12.50", kNoMatch},
    {"Operations|Sales|Research|Administration", "sales", kMatch},
    {"Operations|Sales|Research|Administration", "Marketing", kNoMatch},
    {"Low||High", "Medium", kMatch},  // the empty choice matches anywhere
    // Malformed patterns.
    {"{a", "a", Malformed(ParseError::BraceExpected)},
    {"(a", "a", Malformed(ParseError::ParenExpected)},
    {"(a}", "a", Malformed(ParseError::ParenExpected)},
    {"[a", "a", Malformed(ParseError::BracketExpected)},
    {"[a-", "a", Malformed(ParseError::BracketExpected)},
    {"[a\\", "a", Malformed(ParseError::BracketExpected)},
    {"[]", "a", Malformed(ParseError::EmptyRange)},
    {"[^]", "a", Malformed(ParseError::EmptyRange)},
    {"[z-a]", "a", Malformed(ParseError::InvalidRange)},
    {"a)", "a", Malformed(ParseError::Unexpected)},
    {"a}", "a", Malformed(ParseError::Unexpected)},
    {"*a", "a", Malformed(ParseError::Unexpected)},
    {"a|+b", "a", Malformed(ParseError::Unexpected)},
    {"a!", "a", Malformed(ParseError::Unexpected)},
    {"a\\", "a", Malformed(ParseError::Unexpected)},
    {"\\0", "a", Malformed(ParseError::InvalidGroup)},
    {"{a}\\1", "aa", Malformed(ParseError::InvalidGroup)},
    {"\\99999999999", "a", Malformed(ParseError::InvalidGroup)},
    {"(a*)*b", kManyA, Malformed(ParseError::EmptyRepeat)},
    {"(a?)+", "a", Malformed(ParseError::EmptyRepeat)},
    {"a**", "a", Malformed(ParseError::EmptyRepeat)},
    {"^*", "a", Malformed(ParseError::EmptyRepeat)},
    {"(!a)+", "b", Malformed(ParseError::EmptyRepeat)},
    {"{a*}\\0*", "a", Malformed(ParseError::EmptyRepeat)},
    {Nested(200), "a", kMatch},
    {Nested(201), "a", Malformed(ParseError::TooDeep)},
    {std::string(300, '!') + "a", "b", Malformed(ParseError::TooDeep)},
    {"a" + std::string(300, '+'), "a", Malformed(ParseError::TooDeep)},
    // Runaway backtracking ends within the step budget.
    {"(a+)+b", kManyA, kOutOfSteps},
    {"((a+)+)+b", kManyA, kOutOfSteps},
    {"(\\w)+1", kManyA, kOutOfSteps},
    {"(a|aa)+c", kManyA + kManyA, kOutOfSteps},
    {"{a+}+\\0b", kManyA, kOutOfSteps},
    {".*.*.*=", std::string(5000, 'x'), kOutOfSteps},
    {"^(a+)+$", kManyA, kMatch},  // the same shapes are quick when they match
    {"^\\z$", std::string(10000, '7'), kMatch},
};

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
