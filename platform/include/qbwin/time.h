// Time values of the platform: FILETIME (100-nanosecond intervals since 1601-01-01 UTC) and
// conversions between calendar fields, Unix time and FILETIME, in UTC or local time (the
// process's time zone, $TZ).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

#include "qbwin/errors.h"

namespace qbwin {

struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

struct CalendarTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A date and time of day in calendar fields, as the platform's controls and calls carry them.
struct SYSTEMTIME {
    WORD wYear = 1601;
    WORD wMonth = 1;      // 1-12
    WORD wDayOfWeek = 0;  // 0 Sunday - 6 Saturday; ignored when a SYSTEMTIME is read
    WORD wDay = 1;        // 1-31
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

int DaysInMonth(int year, int month);
// The fields form a date and a time of day (the day of the week aside).
bool IsValidSystemTime(const SYSTEMTIME& time);
// The instant in the process's time zone, with its day of the week.
SYSTEMTIME LocalSystemTime(std::time_t t);
// The instant of local fields; nothing when they are no date (see LocalFieldsToTime).
std::optional<std::time_t> LocalSystemTimeToTime(const SYSTEMTIME& time);
// The current local time.
void GetLocalTime(SYSTEMTIME* time);

std::uint64_t FileTimeTicks(const FILETIME& ft);
FILETIME FileTimeFromUnix(std::time_t t);
std::time_t UnixFromFileTime(const FILETIME& ft);

// The instant of calendar fields read as UTC, or as local time with daylight saving as the
// zone's rules give it for that date. Nothing when the fields do not form a date (month 13,
// 31 February) or the instant cannot be represented.
std::optional<std::time_t> UtcFieldsToTime(const CalendarTime& fields);
std::optional<std::time_t> LocalFieldsToTime(const CalendarTime& fields);

}  // namespace qbwin
