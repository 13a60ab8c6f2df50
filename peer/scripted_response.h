// Faults a test scripts for the next matching request(s): another status, another body, a
// stall, a dropped connection. Each field changes one thing about the answer the request would
// have got, so they combine (a 500 with an HTML body, a chunked body of exactly 4096 bytes).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace qbpeer {

enum class ScriptedBody {
    Normal,        // what the request would have got
    Fault,         // an "s:Fault" whose faultstring is `text` (a default one when empty)
    Empty,
    Html,          // an error page as a web server writes it
    IllFormed,     // the normal answer without its closing tag
    WrongPrefix,   // the normal answer, its envelope written with the prefix "soap"
    Custom,        // `text`, byte for byte
};

struct ScriptedResponse {
    static constexpr int kAlways = -1;

    std::string operation;         // SOAP method it applies to ("ListTemplates"); empty = any request
    int times = 1;                 // requests it answers, or kAlways until the script is cleared
    int status = 0;                // 0 = the status the request would have got
    ScriptedBody body = ScriptedBody::Normal;
    std::string text;
    std::size_t size = 0;          // nonzero: the body padded with white space to exactly this size
    bool chunked = false;          // sent with chunked transfer coding instead of a length
    std::chrono::milliseconds delay{0};   // before answering; cut short when the server stops
    std::optional<std::size_t> resetAfter;  // close the connection after this many body bytes
};

}  // namespace qbpeer
