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

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsValidSystemTime(const SYSTEMTIME& time)
{
    return time.wYear >= 1601 && time.wYear <= 30827 && time.wDay >= 1 &&
           time.wDay <= DaysInMonth(time.wYear, time.wMonth) && time.wHour < 24 && time.wMinute < 60 &&
           time.wSecond < 60 && time.wMilliseconds < 1000;
}

SYSTEMTIME LocalSystemTime(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    SYSTEMTIME out;
    out.wYear = static_cast<WORD>(local.tm_year + 1900);
    out.wMonth = static_cast<WORD>(local.tm_mon + 1);
    out.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    out.wDay = static_cast<WORD>(local.tm_mday);
    out.wHour = static_cast<WORD>(local.tm_hour);
    out.wMinute = static_cast<WORD>(local.tm_min);
    out.wSecond = static_cast<WORD>(local.tm_sec);
    return out;
}

std::optional<std::time_t> LocalSystemTimeToTime(const SYSTEMTIME& time)
{
    return LocalFieldsToTime(CalendarTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond});
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (time)
        *time = LocalSystemTime(std::time(nullptr));
}

}  // namespace qbwin
