// The exchange against a service that does not play fair: a signed copy that never ends, an
// answer dribbled out, an endless header, a refusal in the middle of an upload. Each run ends
// within its bound with the status callers show, and leaves no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qbwin/files.h"
#include "qbwin/profile.h"
#include "service/StatusOps.h"
#include "support/hostile_peer.h"
#include "support/service_peer.h"

using namespace qbwin;
using qbtest::HostilePeer;
using namespace std::chrono_literals;

namespace {

const std::string kEndlessPdf = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nConnection: close\r\n\r\n";
// A SOAP answer in two parts, for peers that send something endless in between.
const std::string kEnvelopeHead = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n";
const std::string kEnvelopeRest =
    "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><ListTemplatesResponse/></s:Body></s:Envelope>";

std::string SoapFault(const std::string& text)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
           "<faultcode>s:Client</faultcode><faultstring>" +
           text + "</faultstring></s:Fault></s:Body></s:Envelope>";
}

std::string Answer(int status, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " Refused\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Streams `size` bytes from its upload file, as the document submission does.
class UploadOp : public CWebSvrOp {
public:
    UploadOp(std::string_view url, std::size_t size) : CWebSvrOp(url), size_(size)
    {
        m_strOpName = "UploadOp";
        m_strBodyPath = "/s:Envelope/s:Body";
        m_strFaultElement = "s:Fault";
    }

    int BuildRequest() override
    {
        File* file = CreateUploadFile();
        const std::string block(65536, 'u');
        for (std::size_t at = 0; file && at < size_; at += block.size())
            if (WriteRequest(block.c_str(), file) != S_OK)
                return 0;
        return file != nullptr;
    }
    int ParseResponse() override { return 1; }

private:
    std::size_t size_;
};

class HostileService : public svctest::ServiceTest {
protected:
    // The service host's port 80 reaches the peer instead of the sandbox.
    void Aim(const HostilePeer& peer)
    {
        connectTo_.reset();
        connectTo_ = std::make_unique<qbtest::ScopedEnv>(
            "QB_CONNECT_TO", std::string(svctest::kHost) + ":80:127.0.0.1:" + std::to_string(peer.port()));
    }

    static std::unique_ptr<OpReqPDF> SignedCopy()
    {
        const std::string url = FormatSignedCopyUrl(Url(kSignedCopyPath), "0123456789abcdef", "t");
        EXPECT_EQ(OpenWebService(url), S_OK);
        return std::make_unique<OpReqPDF>(url);
    }

    static int Run(CWebSvrOp& op, bool stepped) { return stepped ? svctest::RunStepped(op).result : svctest::RunOneCall(op); }

    static std::size_t FilesInTemp()
    {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(profile::TempDir()))
            ++count;
        return count;
    }

    // Runs the signed-copy download in both forms against the peer: it fails with `status`,
    // and neither the partial copy nor anything else stays in the temporary folder.
    void ExpectDownloadFails(const HostilePeer::Script& script, HRESULT status, const char* error)
    {
        for (const bool stepped : {false, true}) {
            SCOPED_TRACE(stepped ? "stepped" : "one call");
            HostilePeer peer(script);
            Aim(peer);
            auto op = SignedCopy();
            EXPECT_EQ(Run(*op, stepped), 0);
            EXPECT_EQ(op->m_hrStatus, status) << std::hex << op->m_hrStatus;
            EXPECT_EQ(op->m_strError, error);
            EXPECT_FALSE(FileExists(op->m_strResponseFile));
            op.reset();
            CloseWebService();
            EXPECT_EQ(FilesInTemp(), 0u);
        }
    }
};

TEST_F(HostileService, ASignedCopyPastTheCapIsNotKept)
{
    const qbtest::ScopedEnv cap("QB_MAX_DOWNLOAD_BYTES", std::to_string(3u << 20));
    const HRESULT tooLarge = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    const std::string block(65536, '%');
    ExpectDownloadFails(qbtest::Endless("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", block), tooLarge, "");
    ExpectDownloadFails(qbtest::Endless(kEndlessPdf, block), tooLarge, "");
}

TEST_F(HostileService, ADribbledAnswerIsAConnectionFailure)
{
    // Every piece comes well within the receive timeout.
    const qbtest::ScopedEnv timeout("QB_RECEIVE_TIMEOUT_MS", "5000");
    // An answer held in memory is bound as a whole ...
    auto answer = std::make_unique<qbtest::ScopedEnv>("QB_ANSWER_TIMEOUT_MS", "300");
    for (const bool stepped : {false, true}) {
        SCOPED_TRACE(stepped ? "stepped" : "one call");
        HostilePeer peer(qbtest::Endless(kEnvelopeHead + "<s:Envelope ", " ", 5ms, 2000, kEnvelopeRest));
        Aim(peer);
        auto op = ListTemplates();
        EXPECT_EQ(Run(*op, stepped), 0);
        EXPECT_EQ(op->m_hrStatus, kStatusConnectionFailed);
        EXPECT_EQ(op->m_strError, kConnectionFailedText);
        op.reset();
        CloseWebService();
    }
    // ... and a download, which has no such bound, by the lowest speed.
    answer.reset();
    const qbtest::ScopedEnv speed("QB_LOW_SPEED_BYTES_PER_SECOND", "1000");
    const qbtest::ScopedEnv window("QB_LOW_SPEED_TIME_MS", "300");
    ExpectDownloadFails(qbtest::Endless(kEndlessPdf, "%", 5ms, 2000), kStatusConnectionFailed, kConnectionFailedText);
}

TEST_F(HostileService, AnEndlessHeaderIsAConnectionFailure)
{
    ExpectDownloadFails(qbtest::Endless(kEndlessPdf.substr(0, kEndlessPdf.size() - 2) + "X-Filler: ",
                                        std::string(4096, 'a'), {}, 16u << 20, "\r\n\r\n%PDF"),
                        kStatusConnectionFailed, kConnectionFailedText);
    HostilePeer peer(qbtest::Endless(kEnvelopeHead.substr(0, kEnvelopeHead.size() - 2), "X-Filler: a\r\n", {},
                                     16u << 20, "\r\n<s:Envelope " + kEnvelopeRest));
    Aim(peer);
    auto op = ListTemplates();
    EXPECT_EQ(svctest::RunOneCall(*op), 0);
    EXPECT_EQ(op->m_hrStatus, kStatusConnectionFailed);
    EXPECT_EQ(op->m_strError, kConnectionFailedText);
}

// What the service answers before the upload ends is the exchange's answer, not a broken
// connection.
TEST_F(HostileService, AnAnswerBeforeTheUploadEndsDecides)
{
    struct Case {
        const char* label;
        std::string answer;
        std::size_t after;
        HRESULT status;
        const char* error;
    } cases[] = {
        {"413 on the head", Answer(413, "too large"), 0, kStatusHttpRefused, ""},
        {"413 after 6 MiB", Answer(413, "too large"), 6u << 20, kStatusHttpRefused, ""},
        {"fault after 6 MiB", Answer(500, SoapFault("No room")), 6u << 20, E_FAIL, "No room"},
    };
    for (const Case& c : cases) {
        for (const bool stepped : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (stepped ? " (stepped)" : " (one call)"));
            HostilePeer peer(qbtest::AnswerEarly(c.answer, c.after));
            Aim(peer);
            UploadOp op(Open(kListTemplatesPath), 24u << 20);
            EXPECT_EQ(Run(op, stepped), 0);
            EXPECT_EQ(op.m_hrStatus, c.status) << std::hex << op.m_hrStatus;
            EXPECT_EQ(op.m_strError, c.error);
            EXPECT_LT(op.m_nBytesSent, op.m_nUploadSize);
            EXPECT_EQ(FilesInTemp(), 0u);
            CloseWebService();
        }
    }
}

// The signed copy over TLS, verified against the test CA, with bytes past one read piece and
// NUL bytes kept; and the cap holds there too.
TEST_F(HostileService, SignedCopyOverHttps)
{
    StartTls(svctest::kTlsHost);
    const std::string pdf = "%PDF-1.7\n" + std::string(3, '\0') + std::string(9000, 'p') + std::string(2, '\0');
    Script(svctest::Answer(200, qbpeer::ScriptedBody::Custom, 1, pdf, "RetrievePdf"));
    auto op = SignedCopy();
    ASSERT_EQ(svctest::RunStepped(*op).result, 1) << std::hex << op->m_hrStatus;
    EXPECT_TRUE(qbtest::ReadFile(op->m_strResponseFile) == pdf);
    EXPECT_TRUE(Requests().back().tls);
    op.reset();
    // The sandbox leaves the download's two-byte body unread on a kept connection and refuses
    // the next request there, so the next download gets a connection of its own.
    CloseWebService();

    const qbtest::ScopedEnv cap("QB_MAX_DOWNLOAD_BYTES", "8192");
    qbpeer::ScriptedResponse large = svctest::Answer(200, qbpeer::ScriptedBody::Custom, 1, pdf, "RetrievePdf");
    large.chunked = true;
    Script(large);
    auto tooLarge = SignedCopy();
    EXPECT_EQ(svctest::RunOneCall(*tooLarge), 0);
    EXPECT_EQ(tooLarge->m_hrStatus, HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
    EXPECT_FALSE(FileExists(tooLarge->m_strResponseFile));
}

}  // namespace
