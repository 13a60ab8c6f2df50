// Whether the signing service the add-in's settings name answers at all, so that a scenario
// that would talk to it stops at once with the reason rather than in a dialog.
#pragma once

#include <string>

namespace qbsim {

// True when an HTTP answer (of any status) comes back from the service's address; else false
// with the address and the transport's reason in problem.
bool ServiceReachable(std::string& problem);

}  // namespace qbsim
