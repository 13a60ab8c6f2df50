// Who may use the sandbox's admin interface. Its port is open to every program on the machine,
// and a web page in a local browser is one of them: the page can send requests to a loopback
// port, and by pointing a name of its own at 127.0.0.1 it can even read the answers. So the
// interface answers only a loopback client that names the sandbox by a loopback host (never
// a web site's name) and sends the token of this run, which only the user who started the
// sandbox can read:
//   Host: 127.0.0.1:PORT (or localhost, [::1])
//   Authorization: Bearer TOKEN
#pragma once

#include <string_view>

#include <httplib.h>

namespace qbpeer {

// The status to refuse `request` with (403 from elsewhere or through a foreign host name, 401
// without the token), or 0.
int AdminRefusal(const httplib::Request& request, std::string_view token);

// A Host header value that names this machine: a loopback address or "localhost", with or
// without a port.
bool IsLoopbackHost(std::string_view host);

}  // namespace qbpeer
