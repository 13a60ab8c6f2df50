// What a display shows of the mail client: its folders, the items of the main window's
// current folder (tasks with their status, as receipts are kept), the selection, the main
// window's command bars, ribbon buttons and Tools menu (Options), and each open item window with its item, command
// bars and ribbon buttons. Read from the client's live objects. UI thread only.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "host/core/host.h"

namespace qbweb {

nlohmann::json ClientView(qbhost::Host& host);

// The buttons the add-ins show on the ribbon of that id: each with its id and label.
nlohmann::json RibbonButtons(qbhost::Host& host, std::string_view ribbonId);

// A property of the item as text; empty when it has none.
std::string PropertyText(const qbhost::ItemRecord& item, const std::string& name);

}  // namespace qbweb
