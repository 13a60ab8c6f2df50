#include "peer/admin_access.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

#include <openssl/crypto.h>

#include "peer/request_log.h"

namespace qbpeer {

namespace {

bool IsLoopbackAddress(const std::string& address)
{
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool IsPort(std::string_view text)
{
    return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool HoldsToken(const httplib::Request& request, std::string_view token)
{
    constexpr std::string_view kScheme = "Bearer ";
    const std::string authorization = request.get_header_value("Authorization");
    if (token.empty() || request.get_header_value_count("Authorization") != 1 || !authorization.starts_with(kScheme))
        return false;
    const std::string_view sent = std::string_view(authorization).substr(kScheme.size());
    return sent.size() == token.size() && CRYPTO_memcmp(sent.data(), token.data(), token.size()) == 0;
}

}  // namespace

bool IsLoopbackHost(std::string_view host)
{
    std::string_view name = host;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        name = host.substr(1, close - 1);
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && !(rest.front() == ':' && IsPort(rest.substr(1))))
            return false;
    } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        if (!IsPort(host.substr(colon + 1)))
            return false;
        name = host.substr(0, colon);
    }
    return EqualsNoCase(name, "localhost") || IsLoopbackAddress(std::string(name));
}

int AdminRefusal(const httplib::Request& request, std::string_view token)
{
    if (!IsLoopbackAddress(request.remote_addr) || request.get_header_value_count("Host") != 1 ||
        !IsLoopbackHost(request.get_header_value("Host")))
        return 403;
    return HoldsToken(request, token) ? 0 : 401;
}

}  // namespace qbpeer
