// What the service reads of the texts a user types, through the real exchange with the sandbox:
// every request is read back as the service's XML parser reads it.
#include <gtest/gtest.h>

#include <httplib.h>
#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "qbwin/text.h"
#include "service/Protocol.h"
#include "service/StatusOps.h"
#include "service/SubmitOps.h"
#include "service/TemplateOps.h"
#include "support/exchange_log.h"
#include "support/fake_attachment.h"
#include "support/service_peer.h"

using namespace qbwin;

namespace {

// Something a user may type into any field a request carries, and what the service must read
// of it: the text as typed, less what XML cannot carry, with each byte that is not UTF-8 read
// as U+FFFD.
struct TypedText {
    const char* label;
    std::string typed;
    std::string read;
};

const std::string kReplacement = "\xEF\xBF\xBD";

const std::vector<TypedText>& TypedTexts()
{
    const std::string nonAscii = "\xC3\x9C" "berweisung caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    static const std::vector<TypedText> texts = {
        {"TAB", "a\tb", "a\tb"},
        {"CR", "a\rb", "a\rb"},
        {"LF", "a\nb", "a\nb"},
        {"CR LF", "line 1\r\nline 2\r\n", "line 1\r\nline 2\r\n"},
        {"runs of spaces", "  two  spaces  ", "  two  spaces  "},
        {"U+FFFE", "a\xEF\xBF\xBE" "b", "ab"},
        {"U+FFFF at the end", "ann\xEF\xBF\xBF", "ann"},
        {"other forbidden controls", std::string("c\x01\x0B\x1F\0d", 6), "cd"},
        {"not UTF-8", "x\xFF" "y\xE2\x82", "x" + kReplacement + "y" + kReplacement + kReplacement},
        {"markup", "&<>\"'", "&<>\"'"},
        {"non-ASCII", nonAscii, nonAscii},
    };
    return texts;
}

const char* const kLogUser = "log user";
const char* const kLogContext = "secret\tcontext";

bool ForbiddenInXml(char32_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

// A recorded request as the service's XML parser reads it: pugixml with its default flags,
// which (as every conforming parser does) read a TAB, CR or LF standing as it is in an
// attribute value as a space.
class ServiceReading {
public:
    explicit ServiceReading(const std::string& body) : body_(body)
    {
        parsed_ = static_cast<bool>(doc_.load_buffer(body.data(), body.size()));
    }

    // Also what pugixml lets pass: a byte that is not UTF-8, or a character XML forbids.
    bool WellFormed() const
    {
        if (!parsed_ || text::Utf16ToUtf8(text::Utf8ToUtf16(body_)) != body_)
            return false;
        for (const char32_t c : text::Utf8ToUtf32(body_))
            if (ForbiddenInXml(c))
                return false;
        return true;
    }

    // The attribute of the first element of that name, or "<missing>".
    std::string Attribute(const char* element, const char* name) const
    {
        const pugi::xml_node node =
            doc_.find_node([element](pugi::xml_node n) { return std::strcmp(n.name(), element) == 0; });
        const pugi::xml_attribute attribute = node.attribute(name);
        return attribute ? attribute.value() : "<missing>";
    }

private:
    std::string body_;
    pugi::xml_document doc_;
    bool parsed_ = false;
};

struct Field {
    const char* element;
    const char* attribute;
    std::string read;
};

void ExpectRead(const std::string& body, const std::vector<Field>& fields)
{
    const ServiceReading reading(body);
    EXPECT_TRUE(reading.WellFormed()) << body;
    for (const Field& f : fields)
        EXPECT_EQ(reading.Attribute(f.element, f.attribute), f.read) << f.element << " " << f.attribute;
}

// The sandbox with the usual accounts and templates, plus for every typed text an account and a
// template named as the service should read them, and an account for the exchange log.
class RequestText : public svctest::ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        std::string error;
        qbpeer::SandboxData data = qbpeer::SandboxData::FromJson(svctest::TestData(), error);
        ASSERT_EQ(error, "");
        for (const TypedText& t : TypedTexts()) {
            data.accounts.push_back({t.read, "ctx " + t.read, {}});
            data.templates.push_back({"T " + t.read, {{"Id", "T " + t.read}, {"Name", t.label}}, {}});
        }
        data.accounts.push_back({kLogUser, kLogContext, {}});
        server_->Stop();
        server_ = std::make_unique<qbpeer::SandboxServer>(std::move(data));
        ASSERT_TRUE(server_->Start(error)) << error;
        connectTo_.reset();
        connectTo_ = std::make_unique<qbtest::ScopedEnv>(
            "QB_CONNECT_TO", std::string(svctest::kHost) + ":80:127.0.0.1:" + std::to_string(server_->Port()));
    }

    std::string LastBody() const
    {
        const auto requests = Requests();
        return requests.empty() ? std::string() : requests.back().body;
    }

    std::unique_ptr<OpSendDoc> Submission(const CSubmitInfo& info, const Variant& document, const std::string& name)
    {
        auto op = std::make_unique<OpSendDoc>(Open(kSubmitPath));
        op->m_Submit = info;
        op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&document.Get(), 1, name, kAttachmentLabel));
        return op;
    }
};

}  // namespace

TEST_F(RequestText, EveryFieldReadsBackAsTyped)
{
    for (const TypedText& t : TypedTexts()) {
        SCOPED_TRACE(t.label);
        const std::string context = "ctx " + t.read;
        const CCredentials credentials{t.typed, "ctx " + t.typed};

        // The logon finds the account under the name and identifier as typed.
        CProtocol protocol;
        EXPECT_EQ(protocol.Logon(credentials), S_OK);
        ExpectRead(LastBody(), {{"TemplateListQuery", "UserName", t.read},
                                {"TemplateListQuery", "ContextIdentifier", context}});

        CTemplate tmpl;
        tmpl.Id = "T " + t.typed;
        const auto query = [&](CWebSvrOp& op, const char* element) {
            EXPECT_EQ(svctest::RunOneCall(op), 1) << element << ": " << op.m_strError;
            ExpectRead(LastBody(), {{element, "UserName", t.read},
                                    {element, "ContextIdentifier", context},
                                    {element, "TemplateId", "T " + t.read}});
        };
        OpRetrieveTemplateInfo info(Open(kRetrieveTemplateInfoPath));
        info.m_Credentials = credentials;
        info.m_pTemplate = &tmpl;
        query(info, "TemplateInfoQuery");
        EXPECT_EQ(tmpl.Name, t.label);
        OpListParams params(Open(kListParamsPath));
        params.m_Credentials = credentials;
        params.m_pTemplate = &tmpl;
        query(params, "ParameterListQuery");

        CTemplateParam param;
        param.Name = t.typed;
        param.Value = t.typed;
        tmpl.AddParam(param);
        CSubmitInfo choices;
        choices.UserName = t.typed;
        choices.ContextIdentifier = credentials.ContextIdentifier;
        choices.DocumentName = t.typed;
        choices.OrderNumber = t.typed;
        choices.ExpirationDate = t.typed;
        choices.Password = t.typed;
        choices.Template = &tmpl;
        const Variant document = qbtest::Attachment("%PDF-1.4\n");
        auto submit = Submission(choices, document, "scan." + t.typed);
        ASSERT_EQ(svctest::RunOneCall(*submit), 1) << submit->m_strError;
        ExpectRead(LastBody(), {{"FileDocument", "ContextIdentifier", context},
                                {"Metadata", "UserName", t.read},
                                {"Metadata", "DocumentName", t.read},
                                {"Metadata", "OrderNumber", t.read},
                                {"Metadata", "ExpirationDate", t.read},
                                {"Metadata", "Password", t.read},
                                {"Template", "Id", "T " + t.read},
                                {"Parameter", "Name", t.read},
                                {"Parameter", "Value", t.read},
                                {"UnderlyingFile", "FileType", text::ToUpper(t.read)}});
        const auto record = server_->Documents().Authorized(submit->m_strDocumentId, submit->m_strAuthToken);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->documentName, t.read);
        EXPECT_EQ(record->parameters, (std::vector<std::pair<std::string, std::string>>{{t.read, t.read}}));

        OpReqStat status(Open(kCheckStatusPath));
        status.m_Credentials = credentials;
        status.m_strDocumentId = t.typed;
        status.m_strAuthToken = t.typed;
        svctest::RunOneCall(status);  // no such document: a fault, but the request is what counts
        ExpectRead(LastBody(), {{"DocumentStatusCheck", "ContextIdentifier", context},
                                {"DocumentStatusCheck", "Id", t.read},
                                {"DocumentStatusCheck", "AuthToken", t.read}});
    }
}

// A "+" left as it is in the query would be read as a space, a "/" or "%" could be taken for
// part of the path or an escape: the service must read both values exactly.
TEST_F(RequestText, TheSignedCopyUrlReadsBackAsTyped)
{
    struct Case { const char* id; const char* token; } cases[] = {
        {"a+b/c=d", "%25&x y"},
        {"+/=%& ", "t+o/k=e%n&a=1 2"},
        {"caf\xC3\xA9", "%s%d"},
    };
    for (const Case& c : cases) {
        server_->ClearRequests();
        const std::string url = FormatSignedCopyUrl(Url(kSignedCopyPath), c.id, c.token);
        ASSERT_EQ(OpenWebService(url), S_OK);
        OpReqPDF op(url);
        EXPECT_EQ(svctest::RunOneCall(op), 0);
        EXPECT_EQ(op.m_hrStatus, kStatusHttpRefused) << std::hex << op.m_hrStatus;  // no such document
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        const std::string& target = requests[0].target;
        ASSERT_NE(target.find('?'), std::string::npos) << target;
        EXPECT_EQ(target.substr(0, target.find('?')), "/documents/RetrievePdf.aspx");
        // The query as the service's HTTP server takes it apart.
        httplib::Params query;
        httplib::detail::parse_query_text(target.substr(target.find('?') + 1), query);
        ASSERT_EQ(query.size(), 2u) << target;
        EXPECT_EQ(query.find("i")->second, c.id) << target;
        EXPECT_EQ(query.find("a")->second, c.token) << target;
    }
}

// Logon, template details, a submission uploaded in pieces with the password's value falling
// across two of them, its status and its signed copy: the log holds none of the secrets.
TEST_F(RequestText, AWholeSubmissionLogsNoSecretInClear)
{
    qbtest::SetLogSwitch(1);
    const CCredentials credentials{kLogUser, kLogContext};
    CProtocol protocol;
    ASSERT_EQ(protocol.Logon(credentials), S_OK);
    CTemplate tmpl;
    tmpl.Id = "T-2";
    OpRetrieveTemplateInfo info(Open(kRetrieveTemplateInfoPath));
    info.m_Credentials = credentials;
    info.m_pTemplate = &tmpl;
    ASSERT_EQ(svctest::RunStepped(info).result, 1) << info.m_strError;

    CSubmitInfo submitInfo;
    submitInfo.UserName = kLogUser;
    submitInfo.ContextIdentifier = kLogContext;
    submitInfo.Password = "secret \"pw\" & <more>";
    submitInfo.Template = &tmpl;
    const Variant document = qbtest::Attachment("%PDF-1.4\n" + std::string(9000, 'z'));
    const auto submission = [&](std::size_t nameLength) {
        submitInfo.DocumentName = std::string(nameLength, 'n');
        return Submission(submitInfo, document, "contract.pdf");
    };
    auto probe = submission(1);
    ASSERT_EQ(probe->BuildRequest(), 1);
    const std::size_t value = qbtest::ReadFile(probe->m_strUploadPath).find("Password=\"") + 10;
    probe->DiscardUpload();
    const std::size_t split = CWebSvrOp::kUploadPiece - 3;
    ASSERT_LT(value, split);
    auto sent = submission(1 + split - value);
    ASSERT_EQ(svctest::RunStepped(*sent).result, 1) << sent->m_strError;

    OpReqStat status(Open(kCheckStatusPath));
    status.m_Credentials = credentials;
    status.m_strDocumentId = sent->m_strDocumentId;
    status.m_strAuthToken = sent->m_strAuthToken;
    ASSERT_EQ(svctest::RunStepped(status).result, 1) << status.m_strError;
    std::string error;
    ASSERT_TRUE(server_->Documents().SetStatus(sent->m_strDocumentId, "Completed", error)) << error;
    OpReqPDF copy(FormatSignedCopyUrl(Url(kSignedCopyPath), sent->m_strDocumentId, sent->m_strAuthToken));
    ASSERT_EQ(svctest::RunStepped(copy).result, 1) << std::hex << copy.m_hrStatus;

    const std::string log = qbtest::ReadFile(qbtest::ExchangeLogPath());
    EXPECT_NE(log.find("<SubmitWithFile"), std::string::npos);
    EXPECT_NE(log.find("<DocumentStatusCheck "), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);  // in the context identifier and the password
    EXPECT_EQ(log.find(sent->m_strAuthToken), std::string::npos);
    EXPECT_NE(log.find("Password=\"********\""), std::string::npos);
}
