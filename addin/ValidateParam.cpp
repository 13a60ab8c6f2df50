#include "ValidateParam.h"

#include "qbwin/dialog.h"
#include "qbwin/msgbox.h"
#include "qbwin/time.h"
#include "service/DateText.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

// Month first, rewritten as MM/DD/YYYY, and a day the calendar has.
bool NormalizeCalendarDate(std::string& value)
{
    std::string date = value;
    if (!NormalizeUsDate(date) || date.size() != 10)
        return false;
    SYSTEMTIME fields;
    fields.wMonth = static_cast<WORD>(std::stoi(date.substr(0, 2)));
    fields.wDay = static_cast<WORD>(std::stoi(date.substr(3, 2)));
    fields.wYear = static_cast<WORD>(std::stoi(date.substr(6)));
    if (!IsValidSystemTime(fields))
        return false;
    value = date;
    return true;
}

void TellRefusal(const CTemplateParam& param, HWND owner)
{
    if (param.ValidationMessage.empty()) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    const std::string caption = CConfig().DisplayName();
    MessageBox(owner, param.ValidationMessage.c_str(), caption.c_str(), MB_OK | MB_ICONHAND);
}

}  // namespace

PatternVerdict MatchServicePattern(std::string_view pattern, std::string_view text, std::uint64_t stepBudget)
{
    std::optional<regex::Pattern> parsed = regex::Pattern::Parse(pattern, true);
    if (!parsed)
        return PatternVerdict::DoesNotParse;
    parsed->SetStepBudget(stepBudget);
    switch (parsed->Match(text)) {
    case regex::MatchResult::Matched:
        return PatternVerdict::Matches;
    case regex::MatchResult::NotMatched:
        return PatternVerdict::DoesNotMatch;
    case regex::MatchResult::BudgetExhausted:
        break;
    }
    return PatternVerdict::DoesNotParse;
}

std::string_view ParamPattern(const CTemplateParam& param)
{
    return param.Regex.find('@') != std::string::npos ? kEmailPattern : std::string_view(param.Regex);
}

int ValidateParam(CTemplateParam& param, HWND owner)
{
    if (param.Regex.empty() || param.Value.empty() || param.Value == param.Prompt || param.Type == "List")
        return 1;
    if (param.Type == "Date")
        return NormalizeCalendarDate(param.Value) ? 1 : 0;
    if (MatchServicePattern(ParamPattern(param), param.Value) != PatternVerdict::DoesNotMatch)
        return 1;
    TellRefusal(param, owner);
    return 0;
}
