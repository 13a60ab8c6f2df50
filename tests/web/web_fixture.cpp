/*
 * Plays a browser's half of a test on a second thread while the calling thread spins the message
 * loop, and gives that half small HTTP helpers. StartDisplay must come first, since the helpers
 * take the port and token from web_. State polls and Input posts once, each through a new client
 * from Browser.
 */
#include "web/web_fixture.h"

#include <atomic>
#include <thread>

#include "qbwin/window.h"

namespace webtest {

void WebTest::SetUp()
{
    hosttest::InstallExamples(profile_.dir());
    StartHost();
}

void WebTest::TearDown()
{
    // The display was built on *host_, so it goes before the base class takes the host down.
    web_.reset();
    HostTest::TearDown();
}

void WebTest::StartDisplay(qbweb::WebOptions options)
{
    web_ = std::make_unique<qbweb::WebDisplay>(*host_, std::move(options));
    std::string error;
    ASSERT_TRUE(web_->Start(error)) << error;
    ASSERT_GT(web_->Port(), 0);
}

void WebTest::WhileSpinning(const std::function<void()>& browser)
{
    std::atomic<bool> done{false};
    std::thread side([&] {
        browser();
        // Reached after a failed ASSERT in browser too, since that returns only from the callable,
        // so the spin ends without using up its 30 seconds.
        done = true;
        qbwin::PostMessage(qbwin::HWND{}, qbwin::WM_NULL, 0, 0);  // wakes the loop to see it
    });
    EXPECT_TRUE(qbwin::SpinUntil([&] { return done.load(); }, {1000000, qbwin::Millis(30000)}));
    side.join();
}

std::unique_ptr<httplib::Client> WebTest::Browser() const
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", web_->Port());
    client->set_connection_timeout(5);
    client->set_read_timeout(10);
    return client;
}

json WebTest::State(const std::function<bool(const json&)>& until) const
{
    const auto client = Browser();
    json state;
    // 200 tries 25 ms apart: about 5 seconds of sleep plus the requests' own time.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto answer = client->Get(Path("/state"));
        if (answer && answer->status == 200) {
            state = json::parse(answer->body);
            if (!until || until(state))
                return state;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ADD_FAILURE() << "the state never showed what was awaited: " << state.dump();
    return state;
}

std::pair<int, json> WebTest::Input(const json& input) const
{
    const auto answer = Browser()->Post(Path("/input"), input.dump(), "application/json");
    if (!answer)
        return {0, json()};
    // A body that is not JSON gives a discarded value here instead of an exception on the
    // browser's thread.
    return {answer->status, json::parse(answer->body, nullptr, false)};
}

json ControlOf(const json& dialog, int id)
{
    for (const json& control : dialog["controls"]) {
        if (control["id"] == id)
            return control;
    }
    return json();
}

}  // namespace webtest
