// A person's input from the page, carried out through the paths a person's input takes: on a
// dialog through the automation interface (clicks, characters, keys, rows, cells and dates as
// the platform's input messages), on the mail client through its windows' own actions (a
// folder switched, an item selected or opened, an item window closed, a command bar or ribbon
// button clicked). The client's actions run from the message loop a moment later, as input
// does, so one that opens a modal dialog does not hold up the answer; while a dialog is open
// the client behind it takes no input. UI thread only.
//
// An input is a JSON object with an "action" and its arguments:
//   dialog actions, each with "dialog" (the handle the view gave) and most with "control" (id):
//     click, type {text}, key {key: Return|Escape|Tab|Backspace|Space|Left|Right|Up|Down|Home|
//     End|Delete|PageUp|PageDown}, selectRow {row} (list box), selectItem {text} (combo box),
//     selectListViewRow {row}, clickCell {row, column}, setDate {date: YYYY-MM-DD}, close
//   client actions: folder {folder}, selectItem {item} and openItem {item} (entry ids),
//     closeItem {window}, barButton {window, bar, button}, ribbon {window, control}, where
//     window is "explorer" or an item window's index
#pragma once

#include <nlohmann/json.hpp>

#include "host/core/host.h"
#include "host/web/ui_queue.h"
#include "qbwin/ui_automation.h"

namespace qbweb {

qbwin::StepResult ApplyInput(qbhost::Host& host, UiQueue& queue, const nlohmann::json& input);

}  // namespace qbweb
