// outlook-sim --web: the client started as for a scenario (the profile, the registered add-ins
// loaded), shown and worked as a web page on loopback until the program is interrupted.
#pragma once

#include <string>

#include "host/sim/sim_client.h"

namespace qbsim {

// Prints "web display: <address>" first, then serves until SIGINT or SIGTERM. 0 then; else
// one line in error and the status to exit with (2: the client could not start, 1: the display
// could not be served).
int ServeWeb(const ClientSettings& settings, std::string& error);

}  // namespace qbsim
