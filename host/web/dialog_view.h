// What a display shows of the open dialogs, read from the live window tree: each dialog with
// its size, and each control a person can see (on the shown page of a sheet too) at its place
// in the dialog, with its text, state, rows, cells, range or parts. A password is shown as
// dots, never in clear. UI thread only.
#pragma once

#include <nlohmann/json.hpp>

namespace qbweb {

// The open dialogs in the order they opened (the innermost last).
nlohmann::json DialogsView();

}  // namespace qbweb
