// The shipped data file's parameter patterns with values each should take and refuse, read
// the way the client reads them: in the platform's dialect, parsed case-insensitively,
// searched (anchored by "^" and "$").
#pragma once

#include <string>
#include <vector>

#include "peer/sandbox_data.h"

namespace qbtest::examples {

struct PatternCase {
    const char* templateId;
    const char* parameter;
    std::vector<const char*> good;
    std::vector<const char*> bad;
};

// The client never matches a list ("a|b|c"): it offers the words to choose from. The lists are
// here because the sandbox checks them too, and they must read the same in both places.
inline const std::vector<PatternCase> kCases = {
    {"TPL-NDA-2011", "SignerEmail", {"ann@example.com", "a.b@mail.example.co"},
     {"ann@example", "ann smith@example.com", "ann@example.c", "ann@@example.com", "ann\t@example.com"}},
    {"TPL-NDA-2011", "EffectiveDate", {"12/31/2011", "01-02-1999", "07.04.2020"},
     {"13/01/2011", "1/2/2011", "12/31/1899", "12/32/2011"}},
    {"TPL-NDA-2011", "Term", {"2 years", "5 years"}, {"3 years", ""}},
    {"TPL-CONSENT", "DateOfBirth", {"02/29/2000"}, {"2000-02-29"}},
    {"TPL-CONSENT", "Guardian", {"Yes", "No"}, {"Maybe"}},
    // Upper case alone is beyond a matcher that the client runs case-insensitively.
    {"TPL-CONSENT", "InsuranceNumber", {"ABC123456", "abc123456"},
     {"AB1234567", "ABC12345", "ABC1234567", "ABCD23456", " ABC123456", "ABC{3}123456"}},
    {"TPL-PO-APPROVAL", "ManagerEmail", {"m@x", "sss@sss"}, {"m x@y", "no-at-sign", "a@b@c"}},
    {"TPL-PO-APPROVAL", "Amount", {"1250.00", "7", "0.99"}, {"12.5", "1,250.00", ".99", "1250.", "-3"}},
    {"TPL-PO-APPROVAL", "CostCentre", {"Sales", "Research"}, {"Marketing"}},
    {"TPL-PO-APPROVAL", "DueDate", {"10/10/2030"}, {"10/10/30"}},
};

inline std::string PatternOf(const qbpeer::SandboxData& data, const std::string& templateId, const std::string& parameter)
{
    for (const qbpeer::TemplateRecord& templ : data.templates) {
        if (templ.id != templateId)
            continue;
        for (const qbpeer::Attributes& p : templ.parameters) {
            std::string name, regex;
            for (const auto& [key, value] : p) {
                if (key == "Name")
                    name = value;
                if (key == "Regex")
                    regex = value;
            }
            if (name == parameter)
                return regex;
        }
    }
    return {};
}

}  // namespace qbtest::examples
