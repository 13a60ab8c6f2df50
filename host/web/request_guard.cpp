/*
 * Tests a request in a fixed order, with the token last, and the first test that fails gives the
 * refusal; a default Refusal lets the request through.
 */
#include "host/web/request_guard.h"

#include <httplib.h>
#include <openssl/crypto.h>

namespace qbweb {

namespace {

bool OneHeaderIn(const httplib::Request& request, const char* name, const std::string& a, const std::string& b)
{
    // A repeated header is refused as well, so no second value goes unread.
    if (request.get_header_value_count(name) != 1)
        return false;
    const std::string value = request.get_header_value(name);
    return value == a || value == b;
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how much of
// a guessed token was right.
bool SameBytes(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string_view PathAfterToken(std::string_view path, std::string_view token)
{
    // The 2 counts both slashes: for token "ab", "/ab/state" yields "/state" and "/ab/" yields
    // "/", while "/ab" is too short and yields nothing.
    if (token.empty() || path.size() < token.size() + 2 || path[0] != '/' || path[token.size() + 1] != '/' ||
        !SameBytes(path.substr(1, token.size()), token))
        return {};
    return path.substr(token.size() + 1);
}

Refusal RefusalOf(const httplib::Request& request, int port, std::string_view token)
{
    const std::string self = "127.0.0.1:" + std::to_string(port);
    const std::string named = "localhost:" + std::to_string(port);
    if (request.remote_addr != "127.0.0.1")
        return {403, "only this machine's own loopback address may connect"};
    if (!OneHeaderIn(request, "Host", self, named))
        return {403, "the server must be named 127.0.0.1 or localhost with its port"};
    // A missing Origin passes, as browsers leave it out of ordinary page loads.
    if (request.has_header("Origin") && !OneHeaderIn(request, "Origin", "http://" + self, "http://" + named))
        return {403, "requests from another site are refused"};
    if (request.has_header("Sec-Fetch-Site")) {
        const std::string site = request.get_header_value("Sec-Fetch-Site");
        if (site != "same-origin" && site != "none")
            return {403, "requests from another site are refused"};
    }
    if (PathAfterToken(request.path, token).empty())
        return {401, "the address must hold this run's token"};
    return {};
}

}  // namespace qbweb
