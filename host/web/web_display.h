// WebDisplay: the platform's display as a web page. It serves, on 127.0.0.1 only, the page
// in the project's page folder and two calls the page makes: the state of the screen (the mail
// client and every open dialog, read from the live window tree) and a person's input, carried
// out through the automation interface (web_input.h).
//
// Only this user's own browser may use it: every request must come from 127.0.0.1, name the
// server by a loopback host with its port (so no other site's name reaches it), carry no
// foreign Origin, and start its path with the run's random token, which is in the address
// printed at start. An input must be sent as JSON, which a page elsewhere cannot send without
// asking first. Answers are never cached, and the page may not be framed.
//
// The server's threads never touch a window: each request is handed to the UI thread through
// a UiQueue and answered within a bound (503 when the UI thread is busy for longer). So the UI
// thread must run a message loop (the main one, or any dialog's) for the page to be served.
// Make, start and destroy it on the UI thread, while the host is started; destroy it before
// the host.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "host/core/host.h"
#include "host/web/ui_queue.h"
#include "qbwin/clock.h"

namespace httplib {
class Server;
}

namespace qbweb {

struct WebOptions {
    std::string pageDir;  // the page's files; by default the project's host/web/page
    int port = 0;         // 0: a free one
    qbwin::Millis answerBound{5000};
};

class WebDisplay {
public:
    WebDisplay(qbhost::Host& host, WebOptions options = {});
    ~WebDisplay();
    WebDisplay(const WebDisplay&) = delete;
    WebDisplay& operator=(const WebDisplay&) = delete;

    // Binds and serves on a thread of its own; false with the reason (the port taken, no
    // randomness for the token, no page folder).
    bool Start(std::string& error);
    // Stops serving; requests waiting for the UI thread are answered at once. Done by the
    // destructor too.
    void Stop();

    int Port() const { return port_; }
    const std::string& Token() const { return token_; }
    // "http://127.0.0.1:PORT/TOKEN/", the address to open.
    std::string Url() const;

private:
    void Route();

    qbhost::Host& host_;
    WebOptions options_;
    UiQueue queue_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string token_;
    int port_ = 0;
};

}  // namespace qbweb
