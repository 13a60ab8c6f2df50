#include "host/store/dates.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "qbwin/text.h"

namespace qbhost {

namespace {

using namespace std::chrono;

constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};
constexpr double kSecondsPerDay = 86400.0;

qbwin::DATE FromFields(int y, unsigned m, unsigned d, int hh, int mm, int ss)
{
    const auto days = (sys_days{year{y} / month{m} / day{d}} - kEpoch).count();
    return static_cast<double>(days) + (hh * 3600 + mm * 60 + ss) / kSecondsPerDay;
}

}  // namespace

qbwin::DATE NoDate() { return FromFields(4501, 1, 1, 0, 0, 0); }

std::string DateToText(qbwin::DATE date)
{
    // Whole seconds: the client keeps no finer time.
    const auto total = static_cast<long long>(std::llround(date * kSecondsPerDay));
    const long long dayCount = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    const long long seconds = total - dayCount * 86400;
    const year_month_day ymd{kEpoch + days{dayCount}};
    return qbwin::text::Format("%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(ymd.year()),
                               static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), seconds / 3600,
                               seconds / 60 % 60, seconds % 60);
}

std::optional<qbwin::DATE> DateFromText(std::string_view text)
{
    int y = 0, hh = 0, mm = 0, ss = 0;
    unsigned m = 0, d = 0;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%d-%u-%u %d:%d:%d", &y, &m, &d, &hh, &mm, &ss) != 6)
        return std::nullopt;
    if (!year_month_day{year{y} / month{m} / day{d}}.ok() || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 ||
        ss > 59)
        return std::nullopt;
    return FromFields(y, m, d, hh, mm, ss);
}

qbwin::DATE LocalDate(std::time_t instant)
{
    std::tm local{};
    localtime_r(&instant, &local);
    return FromFields(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday), local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace qbhost
