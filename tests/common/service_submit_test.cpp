#include <gtest/gtest.h>

#include <dirent.h>

#include <random>
#include <string>

#include "qbwin/profile.h"
#include "service/SoapEnvelope.h"
#include "service/StatusOps.h"
#include "service/SubmitOps.h"
#include "service/Template.h"
#include "support/fake_attachment.h"
#include "support/fresh_profile.h"
#include "support/service_peer.h"

using namespace qbwin;

namespace {

using qbtest::Attachment;
using qbtest::FakeAttachment;

// Base64 lines as the request carries them, written here independently of the coder.
std::string Base64Lines(const std::string& bytes)
{
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t line = 0; line < bytes.size(); line += 48) {
        for (std::size_t i = line; i < std::min(bytes.size(), line + 48); i += 3) {
            const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
            std::uint32_t group = 0;
            for (std::size_t k = 0; k < 3; ++k)
                group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
            for (std::size_t k = 0; k < 4; ++k)
                out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
        }
        out += '\n';
    }
    return out;
}

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

int QlbkFilesIn(const std::string& dir)
{
    int count = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d))
            count += std::string(entry->d_name).rfind("Qlbk", 0) == 0;
        ::closedir(d);
    }
    return count;
}

const std::string kNs = "https://" QB_SOAP_NAMESPACE_HOST "/Services/Ledgerquick/Submit";

class Submission : public svctest::ServiceTest {
protected:
    std::unique_ptr<OpSendDoc> NewSubmission(const char* templateId = "T-2")
    {
        auto op = std::make_unique<OpSendDoc>(Open(kSubmitPath));
        tmpl_.Id = templateId;
        op->m_Submit.UserName = svctest::kUser;
        op->m_Submit.ContextIdentifier = svctest::kContext;
        op->m_Submit.Template = &tmpl_;
        return op;
    }

    void AddParam(const char* name, const char* value)
    {
        CTemplateParam param;
        param.Name = name;
        param.Value = value;
        tmpl_.AddParam(param);
    }

    static std::string RequestFile(OpSendDoc& op)
    {
        return qbtest::ReadFile(op.m_strUploadPath);
    }

    CTemplate tmpl_;
};

}  // namespace

TEST_F(Submission, GoldenRequests)
{
    struct Case {
        const char* label;
        std::string file;  // none for a Submit
        bool withFile;
        CSubmitInfo meta;
        int params;
    } cases[] = {
        {"no file, no metadata, no parameter", "", false, {"", "c", "", "", "", ""}, 0},
        {"empty file, all metadata, one parameter", "", true, {"u", "c", "Doc \"A\" & B", "42", "2027-01-31", "pw"}, 1},
        {"49 bytes, some metadata, two parameters", RandomBytes(49, 1), true, {"u", "c", "", "42", "", "pw"}, 2},
        {"4096 bytes", RandomBytes(4096, 2), true, {"u", "c", "Name", "", "", ""}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        tmpl_ = CTemplate();
        auto op = NewSubmission("T-1");
        c.meta.Template = &tmpl_;
        op->m_Submit = c.meta;
        if (c.params >= 1)
            AddParam("Tenant", "A&B\n-x");
        if (c.params >= 2)
            AddParam("Term", "1 year");
        Variant body = Attachment("");
        op->AddBodyPart(&body.Get(), kMessageBodyLabel, kMessageBodyLabel);
        Variant attachment = Attachment(c.file);
        if (c.withFile)
            op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment.Get(), 1, "contract.docx", kAttachmentLabel));
        ASSERT_EQ(op->BuildRequest(), 1);

        const char* method = c.withFile ? "SubmitWithFile" : "Submit";
        const char* element = c.withFile ? "FileDocument" : "Document";
        std::string metadata = "<Metadata";
        const std::pair<const char*, std::string> fields[] = {{"UserName", c.meta.UserName},
                                                              {"DocumentName", c.meta.DocumentName},
                                                              {"OrderNumber", c.meta.OrderNumber},
                                                              {"ExpirationDate", c.meta.ExpirationDate},
                                                              {"Password", c.meta.Password}};
        for (const auto& [name, value] : fields)
            if (!value.empty())
                metadata += std::string(" ") + name + "=\"" + EscapeXmlAttribute(value) + "\"";
        std::string params;
        if (c.params >= 1)
            params += "<Parameter Name=\"Tenant\" Value=\"A&amp;B&#10;&#45;x\" />\n";
        if (c.params >= 2)
            params += "<Parameter Name=\"Term\" Value=\"1 year\" />\n";
        const std::string expected =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
            "<s:Body xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
            "<" + std::string(method) + " xmlns=\"" + kNs + "\"><Documents>\n"
            "<" + element + " ContextIdentifier=\"c\">\n" + metadata + "></Metadata><Template Id=\"T-1\">\n"
            "<Parameters>" + params + "</Parameters></Template>" +
            (c.withFile ? "<UnderlyingFile FileType=\"DOCX\">\n<Data>" + Base64Lines(c.file) + "</Data></UnderlyingFile>"
                        : std::string()) +
            "</" + element + "></Documents></" + method + "></s:Body>\n</s:Envelope>";
        EXPECT_EQ(RequestFile(*op), expected);
        EXPECT_EQ(op->m_strSoapAction, kNs + "/ISubmitService/" + method);

        // The same request read by the peer's own parser and Base64 decoder.
        c.meta.UserName = svctest::kUser;
        c.meta.ContextIdentifier = svctest::kContext;
        op->m_Submit = c.meta;
        if (c.params == 0)
            tmpl_.Id = "T-2";  // T-1 requires its Tenant
        ASSERT_EQ(svctest::RunOneCall(*op), 1) << op->m_strError;
        const auto record = server_->Documents().Authorized(op->m_strDocumentId, op->m_strAuthToken);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->method, method);
        EXPECT_EQ(record->documentName, c.meta.DocumentName);
        EXPECT_EQ(record->orderNumber, c.meta.OrderNumber);
        EXPECT_EQ(record->password, c.meta.Password);
        ASSERT_EQ(record->parameters.size(), static_cast<std::size_t>(c.params));
        if (c.params >= 1) {
            EXPECT_EQ(record->parameters[0].second, "A&B\n-x");
        }
        if (c.withFile) {
            EXPECT_TRUE(qbtest::ReadFile(server_->Documents().DocumentFile(op->m_strDocumentId)) == c.file);
        }
    }
}

// Both forms, each size around the 48-byte line and one large random file: the document the
// peer decoded equals the attachment byte for byte.
TEST_F(Submission, StoredDocumentEqualsTheAttachment)
{
    for (std::size_t size : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 1u << 20}) {
        for (bool stepped : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (stepped ? " stepped" : " one call"));
            const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
            Variant attachment = Attachment(bytes);
            auto op = NewSubmission();
            op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment.Get(), 1, "scan.pdf", kAttachmentLabel));
            const int result = stepped ? svctest::RunStepped(*op).result : svctest::RunOneCall(*op);
            ASSERT_EQ(result, 1) << op->m_strError;
            ASSERT_EQ(op->m_strDocumentId.size(), 32u);
            const auto record = server_->Documents().Authorized(op->m_strDocumentId, op->m_strAuthToken);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->fileType, "PDF");
            EXPECT_EQ(qbtest::ReadFile(server_->Documents().DocumentFile(op->m_strDocumentId)), bytes);
        }
    }
    EXPECT_EQ(QlbkFilesIn(profile::TempDir()), 0);
}

TEST_F(Submission, WithoutAnAttachmentASubmitIsSent)
{
    auto op = NewSubmission();
    Variant body = Attachment("");
    op->AddBodyPart(&body.Get(), kMessageBodyLabel, kMessageBodyLabel);
    ASSERT_EQ(svctest::RunOneCall(*op), 1) << op->m_strError;
    EXPECT_EQ(op->m_strMethod, "Submit");
    const auto record = server_->Documents().Authorized(op->m_strDocumentId, op->m_strAuthToken);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->hasFile);
}

// The mail-text parameter (T-1's Note, tagged Email_Text) is filled from the message body part:
// its text as written, or the fallback when the mail has no text or it cannot be read.
TEST_F(Submission, TheMailTextParameterComesFromTheBodyOrItsFallback)
{
    struct Case { const char* label; std::string body; bool unreadable; std::string sent; } cases[] = {
        {"body with line breaks", "Dear Ann,\r\nplease sign - by Friday.\r\n", false,
         "Dear Ann,\r\nplease sign - by Friday.\r\n"},
        {"empty body", "", false, "message unspecified"},
        {"unreadable body", "never read", true, "message unspecified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tmpl_ = CTemplate();
        auto* mail = new FakeAttachment("", c.body);
        Variant item = Variant::Dispatch(mail);
        if (c.unreadable)
            mail->FailMember("Body", E_FAIL);
        auto op = NewSubmission("T-1");
        op->AddBodyPart(&item.Get(), kMessageBodyLabel, kMessageBodyLabel);
        std::string text = "stale";
        op->m_BodyParts.front()->GetItemBody(text);
        EXPECT_EQ(text, c.sent);
        AddParam("Tenant", "Ann");
        AddParam("Note", text.c_str());
        ASSERT_EQ(svctest::RunOneCall(*op), 1) << op->m_strError;
        const auto record = server_->Documents().Authorized(op->m_strDocumentId, op->m_strAuthToken);
        ASSERT_TRUE(record);
        ASSERT_EQ(record->parameters.size(), 2u);
        EXPECT_EQ(record->parameters[1], (std::pair<std::string, std::string>{"Note", c.sent}));
    }
}

TEST_F(Submission, OnlyTheFirstAttachmentIsUploadedAndFileTypeComesFromTheDisplayName)
{
    auto op = NewSubmission();
    Variant first = Attachment("first"), second = Attachment("second");
    op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&first.Get(), 1, "no extension", kAttachmentLabel));
    op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&second.Get(), 2, "b.docx", kAttachmentLabel));
    ASSERT_EQ(op->BuildRequest(), 1);
    const std::string request = RequestFile(*op);
    EXPECT_EQ(request.find("<UnderlyingFile"), request.rfind("<UnderlyingFile"));
    EXPECT_NE(request.find("FileType=\"PDF\""), std::string::npos);
    EXPECT_NE(request.find(Base64Lines("first")), std::string::npos);
    op->DiscardUpload();
}

TEST_F(Submission, BuildFailures)
{
    {
        SCOPED_TRACE("no template");
        auto op = NewSubmission();
        op->m_Submit.Template = nullptr;
        EXPECT_EQ(svctest::RunOneCall(*op), 0);
        EXPECT_EQ(op->m_hrStatus, E_FAIL);
    }
    {
        SCOPED_TRACE("the attachment cannot be saved");
        auto* failing = new FakeAttachment("x");
        Variant attachment = Variant::Dispatch(failing);
        failing->FailMember("SaveAsFile", E_ACCESSDENIED);
        auto op = NewSubmission();
        op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment.Get(), 1, "a.pdf", kAttachmentLabel));
        EXPECT_EQ(svctest::RunOneCall(*op), 0);
        EXPECT_EQ(op->m_hrStatus, E_FAIL);
        EXPECT_TRUE(Requests().empty());
    }
    {
        SCOPED_TRACE("the saved copy cannot be encoded");
        Variant attachment = Attachment("x");
        auto op = NewSubmission();
        auto part = std::make_unique<CBodyPart>(&attachment.Get(), 1, "a.pdf", kAttachmentLabel);
        part->m_strTempPath = profile::TempDir() + "/Qlbk-missing.tmp";  // vanished before the upload
        op->m_BodyParts.push_back(std::move(part));
        EXPECT_EQ(svctest::RunOneCall(*op), 0);
        EXPECT_EQ(op->m_hrStatus, E_FAIL);
        EXPECT_TRUE(op->m_BodyParts.front()->m_strTempPath.empty());
        EXPECT_TRUE(Requests().empty());
    }
    EXPECT_EQ(QlbkFilesIn(profile::TempDir()), 0);
}

TEST_F(Submission, ATemporaryCopyIsUsedOnceAndForgotten)
{
    Variant attachment = Attachment("copy");
    auto op = NewSubmission();
    op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment.Get(), 1, "a.pdf", kAttachmentLabel));
    CBodyPart& part = *op->m_BodyParts.front();
    ASSERT_TRUE(part.SaveToTempFile());
    const std::string copy = part.m_strTempPath;
    EXPECT_EQ(qbtest::ReadFile(copy), "copy");
    ASSERT_EQ(svctest::RunOneCall(*op), 1) << op->m_strError;
    EXPECT_TRUE(part.m_strTempPath.empty());
    EXPECT_EQ(QlbkFilesIn(profile::TempDir()), 0);
}

TEST_F(Submission, ServiceAnswers)
{
    struct Case {
        const char* label;
        const char* method;
        std::string result;
        int ok;
        const char* id;
        const char* error;
    } cases[] = {
        {"one result", "SubmitWithFile", "<SubmitWithFileResponse><SubmitWithFileResult><DocumentResults><DocumentResult Id=\"i1\" AuthToken=\"t1\"/></DocumentResults></SubmitWithFileResult></SubmitWithFileResponse>", 1, "i1", ""},
        {"submit path", "Submit", "<SubmitResponse><DocumentResults><DocumentResult Id=\"i2\" AuthToken=\"t2\"/></DocumentResults></SubmitResponse>", 1, "i2", ""},
        {"several: the last stays", "Submit", "<SubmitResponse><DocumentResults><DocumentResult Id=\"a\" AuthToken=\"1\"/><DocumentResult Id=\"b\"/></DocumentResults></SubmitResponse>", 1, "b", ""},
        {"no result", "Submit", "<SubmitResponse><DocumentResults/></SubmitResponse>", 1, "", ""},
        {"missing Id", "Submit", "<SubmitResponse><DocumentResults><DocumentResult AuthToken=\"t\"/></DocumentResults></SubmitResponse>", 1, "", ""},
        {"exceptions with an empty first text", "Submit", "<SubmitResponse><DocumentResults><DocumentResult><Exceptions><DocumentException/><DocumentException>Bad value</DocumentException></Exceptions></DocumentResult></DocumentResults></SubmitResponse>", 0, "", "One or more document exceptions has occurred: , Bad value"},
        {"wrong response element", "SubmitWithFile", "<SubmitResponse/>", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OpSendDoc op("https://h/p");
        op.m_strMethod = c.method;
        const std::string answer = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
                                   c.result + "</s:Body></s:Envelope>";
        EXPECT_EQ(op.ParseResponseText(answer), c.ok);
        EXPECT_EQ(op.m_strDocumentId, c.id);
        EXPECT_EQ(op.m_strError, c.error);
        EXPECT_EQ(op.m_hrStatus == S_OK, c.ok == 1);
    }
}

TEST_F(Submission, ThePeerRefusesABadValue)
{
    auto op = NewSubmission("T-1");
    AddParam("Tenant", "Ann");
    AddParam("Term", "forever");
    EXPECT_EQ(svctest::RunOneCall(*op), 0);
    EXPECT_EQ(op->m_hrStatus, E_FAIL);
    EXPECT_EQ(op->m_strError.rfind(kDocumentExceptionsText, 0), 0u) << op->m_strError;
}

TEST_F(Submission, AFaultAndATooLargeBody)
{
    Script(svctest::Answer(500, qbpeer::ScriptedBody::Fault, 1, "Service unavailable", "SubmitWithFile"));
    Variant attachment = Attachment("abc");
    auto op = NewSubmission();
    op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment.Get(), 1, "a.pdf", kAttachmentLabel));
    EXPECT_EQ(svctest::RunOneCall(*op), 0);
    EXPECT_EQ(op->m_strError, "Service unavailable");

    qbpeer::ServerOptions options;
    options.maxBodyBytes = 2000;
    Start(options);
    Variant big = Attachment(RandomBytes(5000, 3));
    auto tooLarge = NewSubmission();
    tooLarge->m_BodyParts.push_back(std::make_unique<CBodyPart>(&big.Get(), 1, "a.pdf", kAttachmentLabel));
    EXPECT_EQ(svctest::RunOneCall(*tooLarge), 0);
    // The peer may answer 413 and close before the whole body is written.
    EXPECT_TRUE(tooLarge->m_hrStatus == kStatusHttpRefused || tooLarge->m_hrStatus == kStatusConnectionFailed)
        << std::hex << tooLarge->m_hrStatus;
    EXPECT_EQ(QlbkFilesIn(profile::TempDir()), 0);
}

TEST_F(Submission, ACancelMidUploadLeavesNoFile)
{
    Variant attachment = Attachment(RandomBytes(20000, 4));
    auto op = NewSubmission();
    op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment.Get(), 1, "a.pdf", kAttachmentLabel));
    const HWND window = CreateWindow([](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
    ASSERT_EQ(op->RunStep(0, window, svctest::kStepMessage), 1);
    ASSERT_EQ(op->RunStep(1, window, svctest::kStepMessage), 1);
    ASSERT_EQ(op->RunStep(2, window, svctest::kStepMessage), 1);  // one piece sent
    op->DiscardUpload();
    op->CloseRequest();
    DestroyWindow(window);
    op.reset();
    EXPECT_EQ(QlbkFilesIn(profile::TempDir()), 0);
}

namespace {

std::string SignedCopyUrl(const OpSendDoc& sent)
{
    std::string url;
    EXPECT_EQ(CConfig().GetServiceUrl(url, kSignedCopyPath), S_OK);
    return FormatSignedCopyUrl(url, sent.m_strDocumentId, sent.m_strAuthToken);
}

}  // namespace

// A submitted document through its life: in progress, completed, then its signed copy.
TEST_F(Submission, StatusAndSignedCopyOfASubmittedDocument)
{
    Variant attachment = Attachment("%PDF-1.4\n" + RandomBytes(6000, 5));
    auto sent = NewSubmission();
    sent->m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment.Get(), 1, "a.pdf", kAttachmentLabel));
    ASSERT_EQ(svctest::RunOneCall(*sent), 1) << sent->m_strError;

    auto check = [&] {
        auto op = std::make_unique<OpReqStat>(Url(kCheckStatusPath));
        op->m_Credentials = {svctest::kUser, svctest::kContext};
        op->m_strDocumentId = sent->m_strDocumentId;
        op->m_strAuthToken = sent->m_strAuthToken;
        EXPECT_EQ(svctest::RunStepped(*op).result, 1) << std::hex << op->m_hrStatus << " " << op->m_strError;
        return op->m_Status;
    };
    EXPECT_EQ(check().StatusText, "In Progress");

    OpReqPDF early(SignedCopyUrl(*sent));
    EXPECT_EQ(svctest::RunOneCall(early), 0);  // not signed yet
    EXPECT_EQ(early.m_hrStatus, kStatusHttpRefused);

    std::string error;
    ASSERT_TRUE(server_->Documents().SetStatus(sent->m_strDocumentId, "Completed", error)) << error;
    const CEnvStat status = check();
    EXPECT_EQ(status.StatusText, "Completed");
    EXPECT_EQ(status.PercentComplete, 100);

    OpReqPDF pdf(SignedCopyUrl(*sent));
    ASSERT_EQ(svctest::RunStepped(pdf).result, 1) << std::hex << pdf.m_hrStatus;
    const std::string copy = qbtest::ReadFile(pdf.m_strResponseFile);
    EXPECT_EQ(copy.rfind("%PDF", 0), 0u);
    EXPECT_GT(copy.size(), 6000u);
    EXPECT_NE(pdf.m_strResponseFile.find("Signed Copy Qlbk"), std::string::npos);
}

TEST_F(Submission, OnlyA200WithABodyIsKeptAsTheSignedCopy)
{
    std::string pdfBytes = "%PDF-1.7\n" + std::string(3, '\0') + RandomBytes(9000, 6) + std::string(2, '\0');
    struct Case { const char* label; int status; qbpeer::ScriptedBody body; std::string text; int ok; } cases[] = {
        {"200 with NUL bytes, past 4096", 200, qbpeer::ScriptedBody::Custom, pdfBytes, 1},
        {"500 with a body", 500, qbpeer::ScriptedBody::Custom, "<html>error</html>", 0},
        {"200 empty", 200, qbpeer::ScriptedBody::Empty, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Script(svctest::Answer(c.status, c.body, 1, c.text, "RetrievePdf"));
        std::string url;
        ASSERT_EQ(CConfig().GetServiceUrl(url, kSignedCopyPath), S_OK);
        const std::string signedCopy = FormatSignedCopyUrl(url, "0123456789abcdef0123456789abcdef", "t");
        ASSERT_EQ(OpenWebService(signedCopy), S_OK);
        OpReqPDF op(signedCopy);
        EXPECT_EQ(svctest::RunOneCall(op), c.ok) << std::hex << op.m_hrStatus;
        if (c.ok) {
            EXPECT_TRUE(qbtest::ReadFile(op.m_strResponseFile) == pdfBytes);
        } else {
            EXPECT_NE(op.m_hrStatus, S_OK);
            EXPECT_FALSE(qbwin::FileExists(op.m_strResponseFile));
        }
    }
}

TEST_F(Submission, UnusableAnswersFailTheSubmission)
{
    struct Case { const char* label; int status; qbpeer::ScriptedBody body; HRESULT hr; } cases[] = {
        {"404", 404, qbpeer::ScriptedBody::Html, kStatusHttpRefused},
        {"HTML with 200", 200, qbpeer::ScriptedBody::Html, E_FAIL},
        {"empty 200", 200, qbpeer::ScriptedBody::Empty, E_FAIL},
        {"wrong prefix", 0, qbpeer::ScriptedBody::WrongPrefix, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Script(svctest::Answer(c.status, c.body, 1, {}, "SubmitWithFile"));
        Variant attachment = Attachment("abc");
        auto op = NewSubmission();
        op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment.Get(), 1, "a.pdf", kAttachmentLabel));
        EXPECT_EQ(svctest::RunOneCall(*op), 0);
        EXPECT_EQ(op->m_hrStatus, c.hr);
        EXPECT_TRUE(op->m_strDocumentId.empty());
    }
    EXPECT_EQ(QlbkFilesIn(profile::TempDir()), 0);
}
