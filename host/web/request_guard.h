// Who may use the web display, request by request: a client at 127.0.0.1 that names the
// server as 127.0.0.1 or localhost with its port, sends no Origin but the server's own, is not
// a cross-site fetch, and starts the path with the run's token.
#pragma once

#include <string>
#include <string_view>

namespace httplib {
struct Request;
}

namespace qbweb {

struct Refusal {
    int status = 0;  // 0: allowed; 403 from elsewhere or for another site; 401 without the token
    std::string reason;
};

Refusal RefusalOf(const httplib::Request& request, int port, std::string_view token);

// The path after "/TOKEN", for a path that starts with it.
std::string_view PathAfterToken(std::string_view path, std::string_view token);

}  // namespace qbweb
