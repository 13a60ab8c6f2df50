// Peers that do not play fair: answers too large, too slow, endless headers, a refusal in the
// middle of an upload, a reader slower than the sender. Each case must end within its bound
// with the right error; the endless peers give a good answer long after, so a client that
// fails to stop one fails its test instead of hanging it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "inet_fixture.h"
#include "support/hostile_peer.h"

using namespace qbwin::inet;
using namespace inettest;
using namespace std::chrono_literals;
using qbtest::HostilePeer;

namespace {

const std::string kEndlessHead = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nConnection: close\r\n\r\n";

class HostileInet : public InetFixture {
protected:
    std::unique_ptr<Request> Open(const HostilePeer& peer, const char* verb = "GET")
    {
        connection_ = session_.GetHttpConnection("127.0.0.1", static_cast<INTERNET_PORT>(peer.port()));
        return connection_->OpenRequest(verb, "/doc", {}, 1, {}, "HTTP/1.1", kExchangeFlags);
    }

    // Reads the body to its end or its first failure, at most `guard` bytes, counting them.
    static void ReadBody(Request& request, std::uint64_t& total, std::uint64_t guard = 256u << 20)
    {
        char buffer[4096];
        while (total < guard) {
            const std::size_t n = request.Read(buffer, sizeof buffer);
            if (n == 0)
                break;
            total += n;
        }
    }
    static void ReadBody(Request& request)
    {
        std::uint64_t ignored = 0;
        ReadBody(request, ignored);
    }

    std::unique_ptr<Connection> connection_;
};

TEST_F(HostileInet, DefaultBounds)
{
    EXPECT_EQ(MaxDownloadBytes(), std::uint64_t{1} << 30);
    EXPECT_EQ(AnswerTimeout(), 120s);
    Settings("max_download_bytes = 3000000\nanswer_timeout_ms = 250\n");
    EXPECT_EQ(MaxDownloadBytes(), 3000000u);
    EXPECT_EQ(AnswerTimeout(), 250ms);
}

// A download past its cap fails at once when its length says so, else as soon as it passes it.
TEST_F(HostileInet, ADownloadStopsAtItsCap)
{
    constexpr std::uint64_t kCap = 3u << 20;
    struct Case {
        const char* label;
        std::string head;
        std::uint64_t atMost;  // bytes read before the failure
    } cases[] = {
        {"2 GiB announced", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", 0},
        {"no length, no end", kEndlessHead, kCap},
        {"chunked, no end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", kCap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const bool chunked = c.head.find("chunked") != std::string::npos;
        const std::string block(65536, 'x');
        HostilePeer peer(qbtest::Endless(c.head, chunked ? "10000\r\n" + block + "\r\n" : block));
        auto r = Open(peer);
        r->LimitDownload(kCap);
        r->SendRequest();
        std::uint64_t read = 0;
        EXPECT_EQ(ErrorOf([&] { ReadBody(*r, read); }), static_cast<DWORD>(qbwin::ERROR_FILE_TOO_LARGE));
        EXPECT_LE(read, c.atMost);
    }
}

TEST_F(HostileInet, AnAnswerHeldInMemoryHasAnOverallBound)
{
    // Each piece comes well within the receive timeout, and the speed rule is off the scale.
    Settings("receive_timeout_ms = 5000\nlow_speed_time_ms = 100000\n");
    struct Case {
        const char* label;
        std::string first, piece;
        std::chrono::milliseconds readerPause;  // between reads: one that never has to wait
    } cases[] = {
        {"body dribbled", kEndlessHead, "x", {}},
        {"header lines dribbled", "HTTP/1.1 200 OK\r\nConnection: close\r\n", "X-Slow: 1\r\n", {}},
        {"body dribbled to a reader pausing longer", kEndlessHead, "x", 30ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HostilePeer peer(qbtest::Endless(c.first, c.piece, 20ms, 500, "\r\n"));
        auto r = Open(peer);
        r->LimitResponse(MaxResponseBytes(), 400ms);
        EXPECT_EQ(ErrorOf([&] {
                      r->SendRequest();
                      char piece[4096];
                      while (r->Read(piece, sizeof piece) > 0)
                          std::this_thread::sleep_for(c.readerPause);
                  }),
                  ERROR_INTERNET_TIMEOUT);
    }
}

TEST_F(HostileInet, ATransferBelowTheLowestSpeedFails)
{
    Settings("receive_timeout_ms = 5000\nlow_speed_bytes_per_second = 100000\nlow_speed_time_ms = 300\n");

    HostilePeer dribbling(qbtest::Endless(kEndlessHead, "x", 10ms, 1000));
    auto download = Open(dribbling);
    download->SendRequest();
    EXPECT_EQ(ErrorOf([&] { ReadBody(*download); }), ERROR_INTERNET_TIMEOUT);

    // Past what the socket buffers take at once, the upload moves at the peer's pace.
    HostilePeer slowReader(
        [](HostilePeer::Connection& c) {
            c.ReadHead();
            while (c.Drain(512) == 512 && c.Pause(10ms)) {
            }
        },
        64 << 10);
    auto upload = Open(slowReader, "POST");
    const std::string piece(65536, 'u');
    const std::uint64_t total = 64u << 20;
    EXPECT_EQ(ErrorOf([&] {
                  upload->SendRequestEx(total);
                  for (std::uint64_t at = 0; at < total; at += piece.size())
                      upload->Write(piece.data(), piece.size());
              }),
              ERROR_INTERNET_TIMEOUT);

    // An answer begun before the request's body went out is still held to the rule.
    HostilePeer early(qbtest::Endless(kEndlessHead, "x", 10ms, 1000));
    auto answered = Open(early, "POST");
    answered->SendRequestEx(5);
    std::this_thread::sleep_for(50ms);  // the answer's head is in before the body goes
    answered->Write("hello", 5);
    answered->EndRequest();
    EXPECT_EQ(ErrorOf([&] { ReadBody(*answered); }), ERROR_INTERNET_TIMEOUT);

    // A server that takes its time before it answers is the receive timeout's business.
    HostilePeer thinking([](HostilePeer::Connection& c) {
        c.ReadHead();
        if (c.Pause(500ms))
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    auto patient = Open(thinking);
    patient->SendRequest();
    EXPECT_EQ(ReadResponse(*patient), "ok");
}

TEST_F(HostileInet, AnEndlessHeaderIsNoAnswer)
{
    const std::string ok = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    struct Case {
        const char* label;
        std::string first, piece, last;
    } cases[] = {
        {"one endless line", ok + "X-Filler: ", std::string(4096, 'a'), "\r\n\r\n"},
        {"endless lines", ok, "X-Filler: " + std::string(100, 'a') + "\r\n", "\r\n"},
        {"endless interim answers", "HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 100 Continue\r\n\r\n", ok + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HostilePeer peer(qbtest::Endless(c.first, c.piece, {}, 16u << 20, c.last));
        auto r = Open(peer);
        EXPECT_EQ(ErrorOf([&] { r->SendRequest(); }), ERROR_HTTP_INVALID_SERVER_RESPONSE);
    }
}

// The server's answer before the body's end is the request's answer: an error stops the upload,
// a success lets it go on.
TEST_F(HostileInet, AnAnswerBeforeTheUploadEnds)
{
    const std::string refusal = "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 9\r\nConnection: close\r\n\r\ntoo large";
    struct Case {
        const char* label;
        qbtest::HostilePeer::Script script;
        DWORD status;
        const char* body;
        bool uploaded;
    } cases[] = {
        {"413 on the head", qbtest::AnswerEarly(refusal), 413, "too large", false},
        {"413 after 8 MiB", qbtest::AnswerEarly(refusal, 8u << 20), 413, "too large", false},
        {"413 kept open", qbtest::AnswerEarly("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\n\r\n", 1u << 20),
         413, "", false},
        {"200 first, then the body read",
         [](HostilePeer::Connection& c) {
             c.ReadHead();
             if (c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"))
                 c.Drain(64u << 20);
         },
         200, "ok", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HostilePeer peer(c.script);
        auto r = Open(peer, "POST");
        const std::string piece(4095, 'u');
        const std::uint64_t total = 64u << 20;
        std::uint64_t written = 0;
        const DWORD error = ErrorOf([&] {
            r->SendRequestEx(total);
            while (written < total) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), total - written));
                r->Write(piece.data(), n);
                written += n;
            }
        });
        EXPECT_EQ(error, c.uploaded ? 0u : ERROR_INTERNET_CONNECTION_ABORTED);
        EXPECT_EQ(written == total, c.uploaded);
        ASSERT_EQ(ErrorOf([&] { r->EndRequest(); }), 0u);
        DWORD status = 0;
        ASSERT_TRUE(r->QueryInfoStatusCode(status));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ReadResponse(*r), c.body);
        // Writing on after the refusal keeps failing.
        if (!c.uploaded) {
            EXPECT_EQ(ErrorOf([&] { r->Write("u", 1); }), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        }
    }
}

// The peer takes the body far slower than the connection could; the body from memory goes out
// as it takes it, and each piece it takes is progress.
TEST_F(HostileInet, ALargeBodyFromMemoryToASlowReader)
{
    Settings("receive_timeout_ms = 800\n");
    const std::size_t size = 32u << 20;
    HostilePeer peer(
        [size](HostilePeer::Connection& c) {
            c.ReadHead();
            std::size_t read = 0;
            while (read < size && c.Pause(10ms))
                read += c.Drain(std::min<std::size_t>(256u << 10, size - read));
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(std::to_string(read).size()) + "\r\n\r\n" +
                   std::to_string(read));
        },
        64 << 10);
    auto r = Open(peer, "POST");
    r->SendRequest("Content-Type: text/xml\r\n", std::string(size, 'b'));
    EXPECT_EQ(ReadResponse(*r), std::to_string(size));
}

// A kept connection that turned out dead is replaced, and a body from memory is sent again whole.
TEST_F(HostileInet, ABodyFromMemoryIsSentAgainOnAFreshConnection)
{
    HostilePeer peer([](HostilePeer::Connection& c) {
        if (c.ReadHead().find("X-Request: first") != std::string::npos) {
            c.Drain(5);
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none");
            // The connection is kept; the next request on it is read and never answered.
            c.ReadHead();
            c.Drain(5);
            return;
        }
        const std::string body = c.Take(5);
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n" + body);
    });
    auto first = Open(peer, "POST");
    first->SendRequest("X-Request: first\r\n", "hello");
    EXPECT_EQ(ReadResponse(*first), "one");
    auto second = connection_->OpenRequest("POST", "/doc", {}, 1, {}, "HTTP/1.1", kExchangeFlags);
    second->SendRequest("X-Request: second\r\n", "world");
    EXPECT_EQ(ReadResponse(*second), "world");
    EXPECT_EQ(peer.connections(), 2);
}

}  // namespace
