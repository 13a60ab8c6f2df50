// Regular expressions in the platform's own dialect, the one the service's template patterns
// are written in. It is not the standard library's: "{ }" is a match group (there is no
// counter), "( )" groups without capturing, "!" is a negative look-ahead, and a backslash makes
// the next character literal except for the abbreviations
//   \a alphanumeric  \b blank or tab  \c letter  \d digit  \h hex digit
//   \n newline (CR, LF or CR LF)  \q quoted string  \w run of letters  \z run of digits
// and \<number>, a back-reference to a match group (counted from 0). "^" anchors only as the
// pattern's first character and "$" only as its last; elsewhere both are ordinary characters.
// "* + ?" and their lazy forms "*? +? ??" repeat; "* +" on something that can match the empty
// text is refused at parse time, as the platform refuses it.
//
// Matching searches: the first position of the text where the pattern matches, trying
// alternatives and repeats in the order the pattern gives them. Text and pattern are UTF-8 and
// are matched by code point ("." takes one code point); a byte that is not part of a
// well-formed sequence counts as a character of its own. Case-insensitive matching folds ASCII
// letters only.
//
// Patterns come from the service and run on the UI thread, so every match is bounded by a step
// budget (one step per instruction of the matcher); a match that runs out of it stops with
// BudgetExhausted, which callers treat like a pattern that does not parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qbwin::regex {

enum class ParseError {
    None,
    BraceExpected,    // "{" without its "}"
    ParenExpected,    // "(" without its ")"
    BracketExpected,  // "[" without its "]"
    Unexpected,       // a character that cannot stand where it is: ")" "}" alone, "*" with nothing before
    EmptyRange,       // "[]" or "[^]"
    InvalidRange,     // a class range whose end comes before its start
    InvalidGroup,     // a back-reference to a match group the pattern does not have
    EmptyRepeat,      // "*" or "+" on something that can match the empty text
    TooDeep,          // groups and negations nested deeper than the matcher allows
};

enum class MatchResult { Matched, NotMatched, BudgetExhausted };

inline constexpr std::uint64_t kDefaultStepBudget = 1'000'000;

// Views into the text handed to Match. A match group that took no part in the match has no value.
struct Captures {
    std::string_view whole;
    std::vector<std::optional<std::string_view>> groups;
};

namespace detail {
struct Program;
}

class __attribute__((visibility("default"))) Pattern {
public:
    // Nothing when the pattern is malformed; *error (when given) says why, or None on success.
    static std::optional<Pattern> Parse(std::string_view pattern, bool caseInsensitive = false,
                                        ParseError* error = nullptr);

    // The first match in text. captures (when given) is filled only on Matched.
    MatchResult Match(std::string_view text, Captures* captures = nullptr) const;

    std::size_t GroupCount() const;

    // Steps one call of Match may take; each call starts with the whole budget.
    void SetStepBudget(std::uint64_t steps) { budget_ = steps; }
    std::uint64_t StepBudget() const { return budget_; }

private:
    explicit Pattern(std::shared_ptr<const detail::Program> program) : program_(std::move(program)) {}

    std::shared_ptr<const detail::Program> program_;
    std::uint64_t budget_ = kDefaultStepBudget;
};

}  // namespace qbwin::regex
