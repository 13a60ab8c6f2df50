// Date texts of the service and of the wizard, turned into time values.
#pragma once

#include <ctime>
#include <string>

#include "qbwin/time.h"

// "YYYY-MM-DDTHH:MM:SS", optionally followed by "+hh:mm" or "-hh:mm". Without an offset the
// fields are local time. False for a text too short; impossible fields throw the HRESULT
// E_FAIL, an instant that cannot be represented E_INVALIDARG.
bool IsoTextToTime(const std::string& text, std::time_t& out);

// "M/D/YYYY" (month first) at local midnight, as a UTC FILETIME.
bool UsDateToFileTime(const char* text, qbwin::FILETIME& out);

// "M/D/YYYY" rewritten as "MM/DD/YYYY"; false (text unchanged) without two slashes.
bool NormalizeUsDate(std::string& text);
