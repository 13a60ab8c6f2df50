#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qbwin/files.h"
#include "qbwin/profile.h"
#include "qbwin/registry.h"
#include "service/SoapEnvelope.h"
#include "service/XmlLog.h"
#include "support/exchange_log.h"
#include "support/service_peer.h"

namespace {

using qbtest::SetLogSwitch;
using svctest::ServiceTest;

TEST(XmlLogMask, SecretValuesAreMaskedWholeNamesOnly)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {R"(<q ContextIdentifier="ctx-1" UserName="ann"/>)", R"(<q ContextIdentifier="********" UserName="ann"/>)"},
        {R"(<m Password='p"w' AuthToken="t'k"/>)", R"(<m Password='********' AuthToken="********"/>)"},
        {R"(<m AuthToken = "t" Password="">)", R"(<m AuthToken = "********" Password="********">)"},
        {R"(<t PasswordRequired="true" XPassword="x" s:Password="y"/>)",
         R"(<t PasswordRequired="true" XPassword="x" s:Password="y"/>)"},
        {R"(<Password>text stays</Password>)", R"(<Password>text stays</Password>)"},
        {R"(Password=x "not quoted")", R"(Password=x "not quoted")"},
        {R"(<m Password="cut short)", R"(<m Password="********)"},
    };
    for (const Case& c : cases) {
        CXmlLogMask mask;
        std::string out = mask.Mask(c.in);
        out += mask.Finish();
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(XmlLogMask, AValueSplitAcrossPiecesIsMasked)
{
    const std::string whole = R"(<a ContextIdentifier="ctx-1"><b Password='pw' AuthToken="tok" Tag="t"/></a>)";
    const std::string expected =
        R"(<a ContextIdentifier="********"><b Password='********' AuthToken="********" Tag="t"/></a>)";
    for (std::size_t split = 0; split <= whole.size(); ++split) {
        CXmlLogMask mask;
        std::string out = mask.Mask(whole.substr(0, split));
        out += mask.Mask(whole.substr(split));
        out += mask.Finish();
        EXPECT_EQ(out, expected) << split;
    }
}

std::string LogPath()
{
    return qbwin::profile::TempDir() + "/QuillbrookDebug.xml";
}

std::string Masked(std::string text)
{
    for (const char* secret : {"ContextIdentifier=\"ctx-1\""}) {
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret))
            text.replace(at, std::string(secret).size(), "ContextIdentifier=\"********\"");
    }
    return text;
}

using ExchangeLog = ServiceTest;

TEST_F(ExchangeLog, TwoExchangesGiveOneMaskedLog)
{
    SetLogSwitch(1);
    auto first = ListTemplates();
    ASSERT_EQ(svctest::RunOneCall(*first), 1);
    CTemplate tmpl;
    tmpl.Id = "T-2";
    OpRetrieveTemplateInfo second(Open(kRetrieveTemplateInfoPath));
    second.m_Credentials = first->m_Credentials;
    second.m_pTemplate = &tmpl;
    ASSERT_EQ(svctest::RunStepped(second).result, 1);

    const std::string log = qbtest::ReadFile(LogPath());
    EXPECT_EQ(log, "<XmlLog>\n" + Masked(first->m_strRequest) + first->m_strResponse + Masked(second.m_strRequest) +
                       second.m_strResponse + "</XmlLog>\n");
    EXPECT_EQ(log.find("ctx-1"), std::string::npos);
    EXPECT_NE(log.find("PasswordRequired=\"true\""), std::string::npos);
}

TEST_F(ExchangeLog, OnlyTheValueOneSwitchesTheLogOn)
{
    for (const qbwin::DWORD value : {0u, 2u}) {
        SetLogSwitch(value);
        auto op = ListTemplates();
        ASSERT_EQ(svctest::RunOneCall(*op), 1);
        EXPECT_FALSE(qbwin::FileExists(LogPath())) << value;
    }
}

TEST_F(ExchangeLog, AnExistingLogIsContinuedWhereItReallyEnds)
{
    SetLogSwitch(1);
    struct Case {
        const char* before;
        const char* kept;
    };
    const Case cases[] = {
        {"", "<XmlLog>\n"},
        {"<XmlLog>\nold</XmlLog>\n", "<XmlLog>\nold"},
        {"<XmlLog>\ncut short", "<XmlLog>\ncut short"},
        {"short", "short"},
    };
    for (const Case& c : cases) {
        qbtest::WriteFile(LogPath(), c.before);
        auto op = ListTemplates();
        ASSERT_EQ(svctest::RunOneCall(*op), 1);
        EXPECT_EQ(qbtest::ReadFile(LogPath()),
                  c.kept + Masked(op->m_strRequest) + op->m_strResponse + "</XmlLog>\n")
            << c.before;
    }
}

// A ListTemplates request streamed from an upload file, padded so that the context
// identifier's value falls across the first two 4095-byte pieces.
class UploadOp : public OpListTemplates {
public:
    using OpListTemplates::OpListTemplates;

    int BuildRequest() override
    {
        qbwin::File* file = CreateUploadFile();
        if (!file)
            return 0;
        const std::string method = std::string("<ListTemplates xmlns=\"") + ServiceNamespace("ListTemplates") + "\">\n";
        std::string start = SoapEnvelopeHead(false) + method;
        const std::string open = "<TemplateListQuery ContextIdentifier=\"";
        if (straddle)
            start += std::string(CWebSvrOp::kUploadPiece - 2 - start.size() - open.size(), ' ');
        start += open;
        const std::string rest = "\" UserName=\"" + EscapeXmlAttribute(m_Credentials.UserName) + "\" />" +
                                 std::string(padding, ' ') + "\n</ListTemplates>\n" + SoapEnvelopeTail();
        body = start + m_Credentials.ContextIdentifier + rest;
        WriteRequest(start.c_str(), file);
        WriteRequest(m_Credentials.ContextIdentifier.c_str(), file);
        WriteRequest(rest.c_str(), file);
        uploadPath = m_strUploadPath;
        if (!keepOpen)
            file->Close();
        return 1;
    }

    std::size_t padding = 0;
    bool straddle = true;
    bool keepOpen = false;
    std::string body;
    std::string uploadPath;
};

class Upload : public ExchangeLog {
protected:
    std::unique_ptr<UploadOp> MakeUpload()
    {
        auto op = std::make_unique<UploadOp>(Open(kListTemplatesPath));
        op->m_Credentials.UserName = svctest::kUser;
        op->m_Credentials.ContextIdentifier = svctest::kContext;
        return op;
    }
};

TEST_F(Upload, StreamedInPiecesWithTheLogMaskedAcrossThem)
{
    SetLogSwitch(1);
    auto op = MakeUpload();
    op->padding = 5000;
    op->keepOpen = true;  // step 1 closes it, so nothing written stays in a buffer
    const svctest::SteppedRun run = svctest::RunStepped(*op);
    ASSERT_EQ(run.result, 1) << op->m_strError;
    EXPECT_EQ(run.steps, (std::vector<int>{0, 1, 2, 2, 2, 2, 3, 4, 4, 5}));
    EXPECT_EQ(op->m_nUploadSize, op->body.size());
    EXPECT_EQ(op->m_nBytesSent, op->body.size());
    EXPECT_EQ(op->m_Templates.size(), 3u);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, op->body);
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_FALSE(qbwin::FileExists(op->uploadPath));

    const std::string log = qbtest::ReadFile(LogPath());
    EXPECT_EQ(log, "<XmlLog>\n" + Masked(op->body) + op->m_strResponse + "</XmlLog>\n");
    EXPECT_EQ(log.find("ctx"), std::string::npos);
    EXPECT_EQ(log.find("\"ct"), std::string::npos);  // not even the part in the first piece
}

TEST_F(Upload, AnUploadOfExactlyOnePiece)
{
    auto op = MakeUpload();
    op->straddle = false;
    op->BuildRequest();
    const std::size_t size = op->body.size();
    op->DiscardUpload();
    ASSERT_LT(size, CWebSvrOp::kUploadPiece);
    op->padding = CWebSvrOp::kUploadPiece - size;
    const svctest::SteppedRun run = svctest::RunStepped(*op);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(op->body.size(), CWebSvrOp::kUploadPiece);
    EXPECT_EQ(std::vector<int>(run.steps.begin(), run.steps.begin() + 5), (std::vector<int>{0, 1, 2, 2, 3}));
}

TEST_F(Upload, ARetryAfter401SendsTheFileAgain)
{
    for (const bool stepped : {false, true}) {
        server_->ClearRequests();
        Script(svctest::Answer(401, qbpeer::ScriptedBody::Html));
        auto op = MakeUpload();
        const int result = stepped ? svctest::RunStepped(*op).result : svctest::RunOneCall(*op);
        EXPECT_EQ(result, 1) << stepped;
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].body, op->body);
        EXPECT_EQ(requests[1].body, op->body);
        EXPECT_FALSE(qbwin::FileExists(op->uploadPath));
    }
}

TEST_F(Upload, TheUploadFileGoesOnEveryPath)
{
    // Never run: the operation's end removes it.
    std::string path;
    {
        auto op = MakeUpload();
        ASSERT_EQ(op->BuildRequest(), 1);
        path = op->uploadPath;
        ASSERT_TRUE(qbwin::FileExists(path));
    }
    EXPECT_FALSE(qbwin::FileExists(path));

    // Cancelled before step 1.
    auto cancelled = MakeUpload();
    ASSERT_EQ(cancelled->BuildRequest(), 1);
    cancelled->DiscardUpload();
    EXPECT_FALSE(qbwin::FileExists(cancelled->uploadPath));

    // A failure before the upload buffer exists: nobody is listening.
    server_->Stop();
    auto failed = MakeUpload();
    EXPECT_EQ(svctest::RunOneCall(*failed), 0);
    EXPECT_EQ(failed->m_hrStatus, kStatusConnectionFailed);
    EXPECT_FALSE(qbwin::FileExists(failed->uploadPath));
}

TEST_F(Upload, WritingTheRequest)
{
    auto op = MakeUpload();
    EXPECT_EQ(op->WriteRequest(nullptr), qbwin::E_INVALIDARG);
    EXPECT_EQ(op->WriteRequest(""), qbwin::E_INVALIDARG);
    EXPECT_EQ(op->WriteRequest("<a>"), qbwin::S_OK);
    EXPECT_EQ(op->WriteRequest("</a>"), qbwin::S_OK);
    EXPECT_EQ(op->m_strRequest, "<a></a>");
}

TEST_F(Upload, AResponseFileNamedFromTheFormat)
{
    auto op = MakeUpload();
    ASSERT_EQ(op->SetResponseFile("Signed Copy %s.pdf"), 1);
    const std::string temp = qbwin::profile::TempDir() + "/";
    ASSERT_TRUE(op->m_strResponseFile.starts_with(temp + "Signed Copy Qlbk")) << op->m_strResponseFile;
    EXPECT_TRUE(op->m_strResponseFile.ends_with(".pdf"));
    const std::string path = op->m_strResponseFile;
    ASSERT_EQ(svctest::RunOneCall(*op), 1);
    EXPECT_TRUE(op->m_strResponse.empty());  // it went into the file
    EXPECT_TRUE(qbtest::ReadFile(path).ends_with("</s:Envelope>"));
    EXPECT_EQ(op->m_Templates.size(), 3u);
    op.reset();
    EXPECT_FALSE(qbwin::FileExists(path));
}

}  // namespace
