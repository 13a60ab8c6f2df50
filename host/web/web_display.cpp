/*
 * Runs an HTTP server on its own thread and answers with page files, the screen's state or the
 * outcome of an input. A pre-routing handler sets the security headers and turns away what
 * RefusalOf rejects before a route sees it. State and input cross to the UI thread as jobs in
 * queue_, with a bounded wait. Start has the token and the port in place before the server
 * listens, because the handlers read both.
 */
#include "host/web/web_display.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <cstdio>

#include "host/web/client_view.h"
#include "host/web/dialog_view.h"
#include "host/web/page_files.h"
#include "host/web/request_guard.h"
#include "host/web/web_input.h"

namespace qbweb {

using nlohmann::json;

namespace {

// 64 KiB; httplib itself refuses a longer request body.
constexpr std::size_t kMaxInputBytes = 64 << 10;

// Each byte becomes two hex digits (10 gives "0a"), so 24 bytes make 48 characters. Hex holds no
// slash, which keeps the token a single path segment.
bool RandomToken(std::string& token)
{
    unsigned char raw[24];
    if (RAND_bytes(raw, sizeof raw) != 1)
        return false;
    token.clear();
    for (const unsigned char byte : raw) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        token += hex;
    }
    return true;
}

void Answer(httplib::Response& response, int status, const std::string& body, const char* type)
{
    response.status = status;
    response.set_content(body, type);
}

void AnswerJson(httplib::Response& response, int status, const json& body)
{
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
    // would throw from dump.
    Answer(response, status, body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// What a failed step says first; the screen it describes after that stays with the UI.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

WebDisplay::WebDisplay(qbhost::Host& host, WebOptions options)
    : host_(host), options_(std::move(options)), server_(std::make_unique<httplib::Server>())
{
    if (options_.pageDir.empty())
        options_.pageDir = QB_WEB_PAGE_DIR;
}

WebDisplay::~WebDisplay() { Stop(); }

bool WebDisplay::Start(std::string& error)
{
    if (!RandomToken(token_)) {
        error = "no random token can be made";
        return false;
    }
    if (!ReadPageFile(options_.pageDir, "index.html")) {
        error = "the page folder " + options_.pageDir + " has no index.html";
        return false;
    }
    Route();
    // For port 0 the system picks the port and its number is kept. A fixed port that cannot be
    // bound becomes -1, so both kinds of failure meet in the test below.
    port_ = options_.port == 0 ? server_->bind_to_any_port("127.0.0.1")
                               : (server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
    if (port_ <= 0) {
        error = "port " + std::to_string(options_.port) + " on 127.0.0.1 cannot be bound";
        port_ = 0;
        return false;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Until it listens, a stop would not reach it.
    for (int wait = 0; wait < 5000 && !server_->is_running(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void WebDisplay::Stop()
{
    // The queue is closed first: a handler still waiting in Run would otherwise hold up the join
    // for as long as answerBound, since the UI thread that should serve it is the one waiting
    // here.
    queue_.Close();
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string WebDisplay::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + token_ + "/"; }

void WebDisplay::Route()
{
    server_->set_payload_max_length(kMaxInputBytes);
    // The headers are set before the check, so refusals carry them too. Unhandled passes the
    // request on to the routes; Handled ends it here.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("Content-Security-Policy",
                            "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'none'");
        const Refusal refusal = RefusalOf(request, port_, token_);
        if (refusal.status == 0)
            return httplib::Server::HandlerResponse::Unhandled;
        Answer(response, refusal.status, refusal.reason + "\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });

    server_->Get(R"(/[^/]+/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string_view path = PathAfterToken(request.path, token_);
        if (path == "/state") {
            // Dialogs and client are read in one job, so no other queued job runs between the two
            // unless the reading itself pumps messages.
            const auto state = queue_.Run(
                [this] { return json{{"dialogs", DialogsView()}, {"client", ClientView(host_)}}; },
                options_.answerBound);
            if (state)
                AnswerJson(response, 200, *state);
            else
                Answer(response, 503, "the mail client is busy\n", "text/plain");
            return;
        }
        // "/" stands for index.html; otherwise the leading slash is dropped, so "/page.js" asks
        // for "page.js".
        const auto file = ReadPageFile(options_.pageDir, path == "/" ? "index.html" : path.substr(1));
        if (file)
            Answer(response, 200, file->body, file->contentType.c_str());
        else
            Answer(response, 404, "no such page\n", "text/plain");
    });

    server_->Post(R"(/[^/]+/input)", [this](const httplib::Request& request, httplib::Response& response) {
        // The whole value is compared, so "application/json; charset=utf-8" gets 415 as well.
        if (request.get_header_value("Content-Type") != "application/json") {
            Answer(response, 415, "an input is sent as application/json\n", "text/plain");
            return;
        }
        // The false turns exceptions off: malformed text gives a discarded value, which the next
        // test catches.
        const json input = json::parse(request.body, nullptr, false);
        if (input.is_discarded() || !input.is_object()) {
            AnswerJson(response, 400, {{"ok", false}, {"failure", "an input is a JSON object"}});
            return;
        }
        // The input is captured by value because a job already running when the wait ends goes on
        // after this handler has returned.
        const auto done = queue_.Run(
            [this, input] {
                const qbwin::StepResult step = ApplyInput(host_, queue_, input);
                return json{{"ok", step.ok}, {"failure", FirstLine(step.failure)}};
            },
            options_.answerBound);
        // 503 means that no answer came in time; 409 means that the UI thread took the input but
        // the step failed or was refused.
        if (!done)
            Answer(response, 503, "the mail client is busy\n", "text/plain");
        else
            AnswerJson(response, (*done)["ok"].get<bool>() ? 200 : 409, *done);
    });
}

}  // namespace qbweb
