// Which entry of a server box the stored Server value chooses, for every box that offers the
// service deployments (the options page, the logon prompt), so they all show the same one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CCfgBase;

// "sandbox" when no Server value is stored.
std::string StoredServerLabel(CCfgBase& config);

// The entry of a box's items (in the box's order) that the label chooses: the first, from
// the second entry on and wrapping to the top, whose text begins with the label, ignoring
// case. -1 when none does. An empty label so chooses the second entry ("sandbox" of
// "production", "sandbox").
int ServerEntryFor(const std::vector<std::string>& items, std::string_view label);
