// The automation DATE (days since 1899-12-30, the time of day as the fraction) and the text
// the store writes for it, "YYYY-MM-DD HH:MM:SS", read by a person and by the next load.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "qbwin/variant.h"

namespace qbhost {

// The client's "no date": 4501-01-01 00:00.
qbwin::DATE NoDate();

std::string DateToText(qbwin::DATE date);
std::optional<qbwin::DATE> DateFromText(std::string_view text);

// The local date and time of an instant, as the client shows it.
qbwin::DATE LocalDate(std::time_t instant);

}  // namespace qbhost
