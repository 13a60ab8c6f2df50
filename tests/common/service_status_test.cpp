#include <gtest/gtest.h>

#include <string>

#include "service/StatusOps.h"
#include "service/WebSvrAPI.h"
#include "support/fresh_profile.h"

using namespace qbwin;

namespace {

std::string StatusAnswer(const std::string& results)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<CheckStatusResponse xmlns=\"https://x/\"><DocumentStatusCheckResults>" +
           results + "</DocumentStatusCheckResults></CheckStatusResponse></s:Body></s:Envelope>";
}

// An operation splits its URL on construction, which names the host of the next connection.
class StatusParse : public qbtest::ProfileTest {
protected:
    void TearDown() override { g_strServerInUse.reset(); }
};

}  // namespace

TEST_F(StatusParse, StatusTexts)
{
    struct Case { const char* label; std::string results; int ok; const char* text; int percent; } cases[] = {
        {"completed", "<DocumentStatusCheckResult StatusType=\"Completed\"/>", 1, "Completed", 100},
        {"other case", "<DocumentStatusCheckResult StatusType=\"completed\"/>", 1, "completed", 0},
        {"trailing space", "<DocumentStatusCheckResult StatusType=\"Completed \"/>", 1, "Completed ", 0},
        {"in progress", "<DocumentStatusCheckResult StatusType=\"In Progress\"/>", 1, "In Progress", 0},
        {"the last decides", "<DocumentStatusCheckResult StatusType=\"Completed\"/><DocumentStatusCheckResult StatusType=\"Expired\"/>", 1, "Expired", 0},
        {"no result", "", 1, "Unknown", 0},
        {"missing StatusType", "<DocumentStatusCheckResult/>", 1, "Unknown", 0},
        {"missing StatusType after one", "<DocumentStatusCheckResult StatusType=\"Completed\"/><DocumentStatusCheckResult/>", 1, "Completed", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OpReqStat op("https://h/p");
        EXPECT_EQ(op.ParseResponseText(StatusAnswer(c.results)), c.ok);
        EXPECT_EQ(op.m_hrStatus, S_OK);
        EXPECT_EQ(op.m_Status.StatusText, c.text);
        EXPECT_EQ(op.m_Status.PercentComplete, c.percent);
    }
}

TEST_F(StatusParse, MissingLevelsAndFaults)
{
    OpReqStat missing("https://h/p");
    EXPECT_EQ(missing.ParseResponseText("<s:Envelope xmlns:s=\"e\"><s:Body><CheckStatusResponse/></s:Body></s:Envelope>"), 0);
    EXPECT_EQ(missing.m_hrStatus, S_FALSE);

    OpReqStat fault("https://h/p");
    EXPECT_EQ(fault.ParseResponseText("<s:Envelope xmlns:s=\"e\"><s:Body><s:Fault><faultcode>s:Client</faultcode>"
                                      "<faultstring>Unknown document</faultstring></s:Fault></s:Body></s:Envelope>"),
              0);
    EXPECT_EQ(fault.m_hrStatus, E_FAIL);
    EXPECT_EQ(fault.m_strError, "Unknown document");
}

TEST_F(StatusParse, GoldenRequestEscapesTheIdentifiers)
{
    OpReqStat op("https://h/p");
    op.m_Credentials = {"never sent", "ctx"};
    op.m_strDocumentId = "id\"1";
    op.m_strAuthToken = "t<&>";
    ASSERT_EQ(op.BuildRequest(), 1);
    EXPECT_EQ(op.m_strRequest,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
              "<s:Body xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
              "<CheckStatus xmlns=\"https://" QB_SOAP_NAMESPACE_HOST "/Services/Ledgerquick/CheckStatus\">\n"
              "<DocumentStatusChecks>\n"
              "<DocumentStatusCheck ContextIdentifier=\"ctx\" Id=\"id&quot;1\" AuthToken=\"t&lt;&amp;&gt;\" />\n"
              "</DocumentStatusChecks>\n"
              "</CheckStatus>\n"
              "</s:Body>\n"
              "</s:Envelope>");
    EXPECT_EQ(op.m_strSoapAction,
              "https://" QB_SOAP_NAMESPACE_HOST "/Services/Ledgerquick/CheckStatus/ICheckStatusService/CheckStatus");
}

TEST(SignedCopyUrl, ValuesAreSubstitutedLiterallyAndEncoded)
{
    struct Case { const char* url; const char* id; const char* token; const char* out; } cases[] = {
        {"https://h/documents/RetrievePdf.aspx?i=%s&a=%s", "abc", "def", "https://h/documents/RetrievePdf.aspx?i=abc&a=def"},
        {"https://h/documents/RetrievePdf.aspx?i=%s&a=%s", "a&b=c", "x y#z", "https://h/documents/RetrievePdf.aspx?i=a%26b%3Dc&a=x%20y%23z"},
        {"https://h%n%d/d?i=%s&a=%s", "%s", "1", "https://h%n%d/d?i=%25s&a=1"},
        {"https://h/d?i=%s", "only", "unused", "https://h/d?i=only"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSignedCopyUrl(c.url, c.id, c.token), c.out);
}
