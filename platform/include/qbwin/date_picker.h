// The date and time picker, headless: a date and time of day (SYSTEMTIME, qbwin/time.h), shown
// as its window text: MM/DD/YYYY in the short date format, "Weekday, Month DD, YYYY" in the
// long one, HH:MM:SS in the time format. A person changes it field by field: a click focuses
// the first field, Left and Right move between fields, Up and Down step the focused one
// (wrapping within its range), and digits typed into a field set it once they form a valid
// value (a field full of digits moves on to the next; "/" or ":" ends a field early). A day
// past the end of a new month is brought back to its last day. Each change a person makes is
// told with DTN_DATETIMECHANGE; DTM_SETSYSTEMTIME tells no one. The time of day is kept when
// the date changes. UI thread only.
#pragma once

#include "qbwin/controls.h"
#include "qbwin/time.h"
#include "qbwin/window.h"

namespace qbwin {

inline constexpr const char* DATETIMEPICK_CLASS = "SysDateTimePick32";

inline constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
inline constexpr DWORD DTS_UPDOWN = 0x0001;
inline constexpr DWORD DTS_SHOWNONE = 0x0002;
inline constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;
inline constexpr DWORD DTS_TIMEFORMAT = 0x0009;
inline constexpr DWORD DTS_APPCANPARSE = 0x0010;
inline constexpr DWORD DTS_RIGHTALIGN = 0x0020;

inline constexpr UINT DTM_FIRST = 0x1000;
inline constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1;  // lParam: SYSTEMTIME*; answers GDT_*
inline constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2;  // wParam: GDT_VALID or GDT_NONE; lParam: const SYSTEMTIME*

inline constexpr LRESULT GDT_ERROR = -1;
inline constexpr LRESULT GDT_VALID = 0;
inline constexpr LRESULT GDT_NONE = 1;

inline constexpr UINT DTN_DATETIMECHANGE = NotifyCode(-759);

struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags = 0;  // GDT_VALID, or GDT_NONE when cleared
    SYSTEMTIME st;
};

}  // namespace qbwin
