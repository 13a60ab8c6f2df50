#include "qbwin/time.h"

namespace qbwin {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

std::tm ToTm(const CalendarTime& f)
{
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;
    return tm;
}

// mktime and timegm normalise out-of-range fields (31 February becomes 3 March); a date that
// does not survive the round trip unchanged was not a date.
bool SameDate(const std::tm& result, const CalendarTime& f)
{
    return result.tm_year == f.year - 1900 && result.tm_mon == f.month - 1 && result.tm_mday == f.day;
}

bool InRange(const CalendarTime& f)
{
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31 && f.hour >= 0 && f.hour <= 23 &&
           f.minute >= 0 && f.minute <= 59 && f.second >= 0 && f.second <= 59;
}

std::optional<std::time_t> FieldsToTime(const CalendarTime& fields, bool utc)
{
    if (!InRange(fields))
        return std::nullopt;
    std::tm tm = ToTm(fields);
    const std::time_t t = utc ? ::timegm(&tm) : std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || !SameDate(tm, fields))
        return std::nullopt;
    return t;
}

}  // namespace

std::uint64_t FileTimeTicks(const FILETIME& ft)
{
    return (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

FILETIME FileTimeFromUnix(std::time_t t)
{
    const auto ticks = static_cast<std::uint64_t>((static_cast<std::int64_t>(t) + kEpochDifference) * kTicksPerSecond);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

std::time_t UnixFromFileTime(const FILETIME& ft)
{
    return static_cast<std::time_t>(static_cast<std::int64_t>(FileTimeTicks(ft) / kTicksPerSecond) - kEpochDifference);
}

std::optional<std::time_t> UtcFieldsToTime(const CalendarTime& fields)
{
    return FieldsToTime(fields, true);
}

std::optional<std::time_t> LocalFieldsToTime(const CalendarTime& fields)
{
    return FieldsToTime(fields, false);
}

}  // namespace qbwin
