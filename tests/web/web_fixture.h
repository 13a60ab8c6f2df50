// The web display's tests: a started client on a fresh profile with the example mailbox, the
// display serving it, and a browser's side played by a thread of the test's own while this
// thread, the UI thread, runs its loop (the display's requests are served only from there).
// These tests run on real time: the requests come from another thread, which a virtual clock
// does not wait for; every wait is bounded.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/web/web_display.h"
#include "support/host/host_fixture.h"

namespace webtest {

using nlohmann::json;

class WebTest : public hosttest::HostTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void StartDisplay(qbweb::WebOptions options = {});

    // Runs the browser's side on its own thread while this thread spins the loop.
    void WhileSpinning(const std::function<void()>& browser);

    // A client of the display with the headers a browser of the page sends.
    std::unique_ptr<httplib::Client> Browser() const;
    std::string Path(const std::string& rest) const { return "/" + web_->Token() + rest; }
    // The state, once `until` holds for it (bounded); the last one read otherwise.
    json State(const std::function<bool(const json&)>& until = {}) const;
    // The answer to an input: its status and body.
    std::pair<int, json> Input(const json& input) const;

    std::unique_ptr<qbweb::WebDisplay> web_;
};

// The control with the id in a dialog of the state; null json when there is none.
json ControlOf(const json& dialog, int id);

}  // namespace webtest
