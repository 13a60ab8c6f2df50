// Only this user's browser on this machine, at the page's own address, may use the display.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/fresh_profile.h"
#include "web/web_fixture.h"

using webtest::json;

namespace {

class WebSecurity : public webtest::WebTest {
protected:
    // The host and port as the page's own requests name them; usable only after StartDisplay,
    // which sets the port.
    std::string Self() const { return "127.0.0.1:" + std::to_string(web_->Port()); }
};

// One raw request from a socket bound to `from`, to `to`:port; the status line, or empty
// when no connection can be made.
std::string RawStatusLine(const char* from, const char* to, int port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    // The port stays zero, so the system picks a free one; only the source address is fixed by the
    // bind.
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, to, &remote.sin_addr);
    std::string answer;
    // Each step runs only if the one before it succeeded, so a refused connection leaves the
    // answer empty. MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of
    // ending the process with SIGPIPE.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[256];
        // One read is enough, as only the first line is wanted; an error or a closed connection
        // counts as zero bytes.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        answer.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    // Without a line break find gives npos, and the whole text is returned.
    return answer.substr(0, answer.find("\r\n"));
}

TEST_F(WebSecurity, RequestsWithoutTheTokenOrFromAnotherSiteAreRefused)
{
    StartDisplay();
    std::string wrongToken = web_->Token();
    // Changes only the last character, so the length stays right and the token is sure to differ:
    // an ending of 0 becomes 1, any other ending becomes 0.
    wrongToken.back() = wrongToken.back() == '0' ? '1' : '0';
    const std::string port = std::to_string(web_->Port());
    // The statuses tell the refusals apart. 401 means the path does not start with the right
    // token, 403 that the token is right but Host, Origin or Sec-Fetch-Site names another site,
    // and 404 that the request passed both but the path names nothing the page may have.
    const struct Case {
        const char* label;
        std::string path;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"the page", Path("/"), {}, 200},
        {"a page file", Path("/app.js"), {}, 200},
        {"the state", Path("/state"), {}, 200},
        {"the page's own origin", Path("/state"), {{"Origin", "http://" + Self()}, {"Sec-Fetch-Site", "same-origin"}}, 200},
        {"no token", "/state", {}, 401},
        {"no token for the page", "/", {}, 401},
        {"a wrong token", "/" + wrongToken + "/state", {}, 401},
        {"the token as a query", "/state?token=" + web_->Token(), {}, 401},
        {"a foreign host name", Path("/state"), {{"Host", "evil.test:" + port}}, 403},
        {"a loopback name without the port", Path("/state"), {{"Host", "127.0.0.1"}}, 403},
        {"a foreign origin", Path("/state"), {{"Origin", "http://evil.test"}}, 403},
        {"the origin of another local port", Path("/state"), {{"Origin", "http://127.0.0.1:1"}}, 403},
        {"a cross-site fetch", Path("/state"), {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"a file beside the page folder", Path("/../web_display.cpp"), {}, 404},
        {"an encoded way out", Path("/%2e%2e%2fweb_display.cpp"), {}, 404},
        {"a source file by name", Path("/web_display.cpp"), {}, 404},
    };
    WhileSpinning([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            const auto answer = Browser()->Get(c.path, c.headers);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, c.status);
            // Checked for every case, so refusals must carry these headers as well as the pages
            // that are served.
            EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store");
            EXPECT_NE(answer->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
                      std::string::npos);
        }
        // An input as a page elsewhere could post it without asking (a form, plain text).
        const auto form = Browser()->Post(Path("/input"), "action=close", "application/x-www-form-urlencoded");
        ASSERT_TRUE(form);
        // The token is right and no Origin is sent, so the content type alone decides this
        // refusal.
        EXPECT_EQ(form->status, 415);
        const auto foreign = Browser()->Post(Path("/input"), {{"Origin", "http://evil.test"}},
                                             R"({"action":"folder","folder":"Tasks"})", "application/json");
        ASSERT_TRUE(foreign);
        EXPECT_EQ(foreign->status, 403);
        // The body was a valid folder change, so the status is not enough: the state must also
        // show that the folder did not move.
        EXPECT_NE(State()["client"]["explorer"]["folder"], "Tasks");
    });
}

TEST_F(WebSecurity, OnlyTheLoopbackAddressItselfIsServed)
{
    StartDisplay();
    // Token and Host are right in all three requests below, so only the addresses of the socket
    // can change the outcome.
    const std::string request = "GET " + Path("/state") + " HTTP/1.1\r\nHost: " + Self() + "\r\nConnection: close\r\n\r\n";
    WhileSpinning([&] {
        EXPECT_EQ(RawStatusLine("127.0.0.1", "127.0.0.1", web_->Port(), request), "HTTP/1.1 200 OK");
        // Another address of this machine is another client, refused; nor is the port open there.
        EXPECT_EQ(RawStatusLine("127.0.0.2", "127.0.0.1", web_->Port(), request), "HTTP/1.1 403 Forbidden");
        // An empty line means no connection was made, unlike the 403 above, where the display
        // accepted the connection and answered.
        EXPECT_EQ(RawStatusLine("127.0.0.1", "127.0.0.2", web_->Port(), request), "");
    });
}

TEST_F(WebSecurity, NothingIsServedFromOutsideThePageFolder)
{
    namespace fs = std::filesystem;
    const std::string page = profile_.path("page");
    // A directory with a script's name: it exists and its extension fits, yet it is no file to
    // serve.
    fs::create_directories(page + "/folder.js");
    qbtest::WriteFile(page + "/index.html", "<!DOCTYPE html><title>t</title>");
    qbtest::WriteFile(profile_.path("secret.txt"), "not for the page");
    // The link lies inside the page folder but its target does not, so a check of the requested
    // path alone would let it through.
    fs::create_symlink(profile_.path("secret.txt"), page + "/linked.js");
    qbweb::WebOptions options;
    options.pageDir = page;
    StartDisplay(options);
    WhileSpinning([&] {
        const struct Case {
            const char* path;
            int status;
        } cases[] = {{"/", 200}, {"/index.html", 200}, {"/linked.js", 404}, {"/folder.js", 404},
                     {"/secret.txt", 404}, {"/.hidden.js", 404}, {"/index.html.bak", 404}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            const auto answer = Browser()->Get(Path(c.path));
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, c.status);
            // The status could be right while the body still leaks, so the secret's text is looked
            // for in each answer.
            EXPECT_EQ(answer->body.find("not for the page"), std::string::npos);
        }
    });
}

TEST_F(WebSecurity, EachRunHasATokenOfItsOwn)
{
    StartDisplay();
    // A copy, because the second StartDisplay replaces the display this token came from.
    const std::string first = web_->Token();
    EXPECT_GE(first.size(), 32u);
    EXPECT_EQ(web_->Url(), "http://" + Self() + "/" + first + "/");
    // The new display is constructed first, then the assignment destroys the old one, and only
    // after that does the new one start.
    StartDisplay();
    EXPECT_NE(web_->Token(), first);
}

}  // namespace
