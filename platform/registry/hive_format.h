// The text form of a hive file, line by line:
//
//   qbwin-hive 1
//   value "<name>" <type> <hex bytes>        values of the hive's root key
//   key "<path>" "<class>"                   a key, after its parent
//   value "<name>" <type> <hex bytes>        values of the key above, in their order
//   end
//
// Names, paths and classes are quoted; bytes outside printable ASCII, '"' and '%' are
// written %HH, so any byte survives. A path joins the names from the root with '\'. The
// type is decimal, the data lower-case hex (nothing after the type when it is empty).
// Blank lines and lines starting with '#' are skipped. The closing "end" line tells a
// complete file from a truncated one.
#pragma once

#include <string>
#include <string_view>

#include "hive_model.h"

namespace qbwin::registry {

// False when the text is not a complete hive of ours; out is then unspecified.
bool ParseHive(std::string_view text, HiveModel& out);

std::string SerializeHive(const HiveModel& model);

}  // namespace qbwin::registry
