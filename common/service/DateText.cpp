#include "service/DateText.h"

#include <cstdlib>
#include <cstring>

#include "qbwin/text.h"

using namespace qbwin;

namespace {

// Fields are taken by position; each character counts as its code minus '0', unchecked.
int Digits(const std::string& text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value * 10 + (text[at + i] - '0');
    return value;
}

struct UsDateParts {
    std::string month, day, year;
};

bool SplitUsDate(const std::string& text, UsDateParts& parts)
{
    const auto first = text.find('/');
    if (first == std::string::npos)
        return false;
    const auto second = text.find('/', first + 1);
    if (second == std::string::npos)
        return false;
    parts = {text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
    return true;
}

// The leading decimal number as the C library reads it, kept to 16 bits.
std::uint16_t LeadingNumber(const std::string& part)
{
    return static_cast<std::uint16_t>(std::atoi(part.c_str()));
}

}  // namespace

bool IsoTextToTime(const std::string& text, std::time_t& out)
{
    if (text.size() < 19)
        return false;
    const CalendarTime fields{Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2),
                              Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2)};
    if (fields.year < 1900 || fields.month < 1 || fields.month > 12 || fields.day < 1 || fields.day > 31 ||
        fields.hour < 0 || fields.hour > 23 || fields.minute < 0 || fields.minute > 59 || fields.second < 0 ||
        fields.second > 59)
        throw E_FAIL;

    std::optional<std::time_t> instant;
    if (text.size() == 25) {
        const int sign = text[19] == '-' ? -1 : 1;
        const int offset = sign * (Digits(text, 20, 2) * 3600 + Digits(text, 23, 2) * 60);
        instant = UtcFieldsToTime(fields);
        if (instant)
            *instant -= offset;
    } else {
        instant = LocalFieldsToTime(fields);
    }
    if (!instant)
        throw E_INVALIDARG;
    out = *instant;
    return true;
}

bool UsDateToFileTime(const char* text, FILETIME& out)
{
    if (!text || std::strlen(text) < 8)
        return false;
    UsDateParts parts;
    if (!SplitUsDate(text, parts))
        return false;
    const CalendarTime fields{LeadingNumber(parts.year), LeadingNumber(parts.month), LeadingNumber(parts.day), 0, 0, 0};
    // The date's own daylight-saving rule, so that the date reads back as the same day.
    const auto instant = LocalFieldsToTime(fields);
    if (!instant || fields.year < 1601)
        return false;
    out = FileTimeFromUnix(*instant);
    return true;
}

bool NormalizeUsDate(std::string& text)
{
    if (text.empty())
        return false;
    UsDateParts parts;
    if (!SplitUsDate(text, parts))
        return false;
    text = text::Format("%02d/%02d/%04d", LeadingNumber(parts.month), LeadingNumber(parts.day),
                        LeadingNumber(parts.year));
    return true;
}
