#include "host/sim/service_check.h"

#include <charconv>

#include "qbwin/inet.h"
#include "settings/Config.h"

namespace qbsim {

using namespace qbwin;
using namespace qbwin::inet;

bool ServiceReachable(std::string& problem)
{
    std::string url;
    if (FAILED(CConfig().GetServiceUrl(url))) {
        problem = "the add-in's settings name no signing service";
        return false;
    }
    const bool secure = url.starts_with("https://");
    const std::size_t start = url.find("://");
    const std::string rest = start == std::string::npos ? url : url.substr(start + 3);
    std::string host = rest.substr(0, rest.find('/'));
    INTERNET_PORT port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        std::from_chars(host.data() + colon + 1, host.data() + host.size(), port);
        host.resize(colon);
    }
    try {
        inet::Session session("outlook-sim");
        const std::unique_ptr<inet::Connection> connection = session.GetHttpConnection(host, port);
        const std::unique_ptr<inet::Request> request =
            connection->OpenRequest("GET", "/", {}, 1, {}, "HTTP/1.1", secure ? INTERNET_FLAG_SECURE : 0);
        request->SendRequest();
        return true;
    } catch (const inet::InternetException& failure) {
        problem = "the signing service at " + url + " cannot be reached: " + inet::InternetErrorMessage(failure.error());
        return false;
    }
}

}  // namespace qbsim
