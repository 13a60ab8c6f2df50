// The regular-expression dialect as a table of (pattern, text, expected): the platform's own
// tests run it through the matcher, the add-in's through its parameter check.
#pragma once

#include <string>
#include <vector>

#include "qbwin/regex.h"

namespace qbtest::dialect {

using qbwin::regex::MatchResult;
using qbwin::regex::ParseError;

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

inline std::string Nested(int depth)
{
    return std::string(depth, '(') + "a" + std::string(depth, ')');
}

// The pattern the parameter check puts in place of any service pattern that contains "@".
inline const std::string kAddress = "^[a-zA-Z0-9\\._%\\+\\-]+@([a-zA-Z0-9-]+\\.)+\\c\\c\\c?\\c?$";
inline const std::string kDate = "^(0[1-9]|1[012])[- /.](0[1-9]|[12][0-9]|3[01])[- /.](19|20)\\d\\d$";
inline const std::string kManyA(40, 'a');

inline const std::vector<Case> kDialect = {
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

}  // namespace qbtest::dialect
