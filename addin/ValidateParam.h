// Checking a template parameter's value against the service's pattern for it. Patterns are
// read in the platform's dialect (qbwin/regex.h), case-insensitively, and a match may take
// only a bounded number of steps: a pattern that does not parse, or runs out of steps, never
// blocks a value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qbwin/regex.h"
#include "qbwin/window.h"
#include "service/Template.h"

// Used instead of any service pattern that contains "@".
inline constexpr std::string_view kEmailPattern = R"(^[a-zA-Z0-9\._%\+\-]+@([a-zA-Z0-9-]+\.)+\c\c\c?\c?$)";

enum class PatternVerdict { Matches, DoesNotMatch, DoesNotParse };

// The text against a service pattern; DoesNotParse also for a match that ran out of steps.
PatternVerdict MatchServicePattern(std::string_view pattern, std::string_view text,
                                   std::uint64_t stepBudget = qbwin::regex::kDefaultStepBudget);

// The pattern the parameter's value is checked against.
std::string_view ParamPattern(const CTemplateParam& param);

// 1 for a valid value, 0 for one refused. Valid at once: no pattern, an empty value, the
// prompt, a list. A date is valid when it reads month-first as a day of the calendar, and is
// rewritten as MM/DD/YYYY.
// A refusal is told with the parameter's validation message in a box owned by `owner`
// (the product's display name as its caption), or with the error beep when it has none.
int ValidateParam(CTemplateParam& param, qbwin::HWND owner);
