// The document's status page as a person sees it, and signing through its form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_requests.h"

using namespace peertest;

namespace {

// A template with three roles: one named by first and last name, one by full name, one left
// empty by the submissions below.
constexpr std::string_view kRolesData = R"({
  "Accounts": [ { "UserName": "ann \"the\" <a&b>", "ContextIdentifier": "ctx-1" } ],
  "Templates": [
    { "Id": "T-1", "Name": "Lease", "Parameters": [
        { "Name": "TenantFirst", "Tag": "Tenant.FirstName" },
        { "Name": "TenantLast", "Tag": "Tenant.LastName" },
        { "Name": "TenantEmail", "Tag": "Tenant.Email1Address" },
        { "Name": "Landlord", "Tag": "Landlord.FullName" },
        { "Name": "Witness", "Tag": "Witness.FullName" },
        { "Name": "Note", "Tag": "Email_Text" } ] }
  ]
})";

class PageTest : public SandboxTest {
protected:
    void SetUp() override
    {
        std::string error;
        server_ = std::make_unique<qbpeer::SandboxServer>(qbpeer::SandboxData::FromJson(kRolesData, error));
        ASSERT_EQ(error, "");
        ASSERT_TRUE(server_->Start(error)) << error;
        client_ = NewClient();
    }

    DocumentAnswer Submit(Submission s)
    {
        s.data = Base64Lines("%PDF-1.4 lease");
        const DocumentAnswer d =
            ParseSubmitAnswer(Post(kSubmitPath, SubmitWithFileRequest(s), SubmitAction(kSubmitWithFile)), kSubmitWithFile);
        EXPECT_EQ(d.status, 200) << d.body;
        EXPECT_TRUE(d.exceptions.empty()) << d.body;
        return d;
    }
    DocumentAnswer Submit()
    {
        Submission s;
        s.documentName = "Lease 12 Harbour Row";
        s.parameters = {{"TenantFirst", "Ann"}, {"TenantLast", "Smith"}, {"TenantEmail", "ann@example.com"},
                        {"Landlord", "Bob Jones"}, {"Witness", ""}, {"Note", "Please sign"}};
        return Submit(s);
    }
    httplib::Result Page(const std::string& id, const std::string& token)
    {
        return client_->Get("/Documents/DocumentDetails.aspx?0=" + id + "&1=" + token);
    }
    // What the page's form sends.
    httplib::Result SignForm(const std::string& form, const std::string& query = "")
    {
        return client_->Post("/Documents/DocumentDetails.aspx" + query, form, "application/x-www-form-urlencoded");
    }
    std::string Status(const std::string& id) { return server_->Documents().Find(id)->status; }
};

}  // namespace

TEST_F(PageTest, ThePageShowsTheDocumentItsSignersAndItsStatus)
{
    const DocumentAnswer d = Submit();
    const httplib::Result page = Page(d.id, d.token);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string& html = page->body;
    EXPECT_NE(html.find("<title>Lease 12 Harbour Row</title>"), std::string::npos) << html;
    EXPECT_NE(html.find("<tr><th>Status</th><td>In Progress</td></tr>"), std::string::npos);
    EXPECT_NE(html.find("<tr><td>Tenant</td><td>Ann Smith</td><td>ann@example.com</td></tr>"), std::string::npos);
    EXPECT_NE(html.find("<tr><td>Landlord</td><td>Bob Jones</td><td></td></tr>"), std::string::npos);
    EXPECT_EQ(html.find("Witness"), std::string::npos) << "a role left empty has no signer";
    // The form carries the pair and posts it; no signed copy yet.
    EXPECT_NE(html.find("<form method=\"post\" action=\"/Documents/DocumentDetails.aspx\">"), std::string::npos);
    EXPECT_NE(html.find("<input type=\"hidden\" name=\"0\" value=\"" + d.id + "\">"), std::string::npos);
    EXPECT_NE(html.find("<input type=\"hidden\" name=\"1\" value=\"" + d.token + "\">"), std::string::npos);
    EXPECT_EQ(html.find("RetrievePdf"), std::string::npos);
    // The admin sees the signers the page shows.
    const std::vector<qbpeer::Signer> signers = server_->Documents().Find(d.id)->signers;
    ASSERT_EQ(signers.size(), 2u);
    EXPECT_EQ(signers[0].name, "Ann Smith");
}

TEST_F(PageTest, EveryValueOnThePageIsEscaped)
{
    Submission s;
    // As the client writes them: escaped once for the request, so the sandbox stores the markup.
    s.documentName = "&lt;img src=x onerror=alert(1)&gt; &amp; &quot;Q&quot; &#39;";
    s.parameters = {{"TenantFirst", "&lt;script&gt;alert(2)&lt;/script&gt;"},
                    {"TenantEmail", "a&amp;b@example.com&quot;&gt;&lt;b&gt;"},
                    {"Landlord", "O&#39;Neil &amp; Sons"}};
    const DocumentAnswer d = Submit(s);
    const std::string html = Page(d.id, d.token)->body;
    for (const char* raw : {"<img", "<script", "<b>", "\"Q\"", "a&b", "O'Neil"})
        EXPECT_EQ(html.find(raw), std::string::npos) << raw << " in\n" << html;
    for (const char* escaped : {"<title>&lt;img src=x onerror=alert(1)&gt; &amp; &quot;Q&quot; &#39;</title>",
                                "<td>&lt;script&gt;alert(2)&lt;/script&gt;</td>",
                                "<td>a&amp;b@example.com&quot;&gt;&lt;b&gt;</td>", "<td>O&#39;Neil &amp; Sons</td>",
                                "<td>ann &quot;the&quot; &lt;a&amp;b&gt;</td>"})
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped << " not in\n" << html;
}

TEST_F(PageTest, AWrongOrMissingTokenShowsNothingAndSignsNothing)
{
    const DocumentAnswer d = Submit();
    const DocumentAnswer other = Submit();
    struct Case {
        const char* what;
        std::string query;   // also sent as the sign form
    };
    const std::vector<Case> cases = {
        {"another document's token", "0=" + d.id + "&1=" + other.token},
        {"the token cut short", "0=" + d.id + "&1=" + d.token.substr(1)},
        {"the token in other letter case", "0=" + d.id + "&1=" + std::string(d.token.size(), 'A')},
        {"an empty token", "0=" + d.id + "&1="},
        {"no token", "0=" + d.id},
        {"the token as the id", "0=" + d.token + "&1=" + d.token},
        {"nothing", ""},
    };
    const std::string notFound = client_->Get("/Documents/DocumentDetails.aspx")->body;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const httplib::Result& result :
             {client_->Get("/Documents/DocumentDetails.aspx?" + c.query), SignForm(c.query)}) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 404);
            // The same answer as for no document at all.
            EXPECT_EQ(result->body, notFound);
            for (const std::string& detail : {std::string("Harbour"), std::string("Ann Smith"), d.id})
                EXPECT_EQ(result->body.find(detail), std::string::npos) << detail;
        }
        EXPECT_EQ(Status(d.id), "In Progress");
    }
}

TEST_F(PageTest, TheFormSignsTheDocument)
{
    const DocumentAnswer d = Submit();
    const httplib::Result signedNow = SignForm("0=" + d.id + "&1=" + d.token);
    ASSERT_TRUE(signedNow);
    EXPECT_EQ(signedNow->status, 303);
    const std::string back = "/Documents/DocumentDetails.aspx?0=" + d.id + "&1=" + d.token;
    EXPECT_EQ(signedNow->get_header_value("Location"), back);
    EXPECT_EQ(StatusOf(Post(kCheckStatusPath, CheckStatusRequest(d.id, d.token), CheckStatusAction())), "Completed");

    const std::string html = client_->Get(back)->body;
    EXPECT_NE(html.find("<tr><th>Status</th><td>Completed</td></tr>"), std::string::npos) << html;
    EXPECT_NE(html.find("<tr><th>Signed</th><td>" + server_->Documents().Find(d.id)->signedAt), std::string::npos);
    EXPECT_EQ(html.find("<form"), std::string::npos);
    EXPECT_NE(html.find("RetrievePdf.aspx?i=" + d.id + "&amp;a=" + d.token), std::string::npos);

    // Signed once: a second post (a reload, a second click) changes nothing and says why.
    const std::string signedAt = server_->Documents().Find(d.id)->signedAt;
    const httplib::Result again = SignForm("0=" + d.id + "&1=" + d.token);
    EXPECT_EQ(again->status, 409);
    EXPECT_NE(again->body.find("Its status is Completed."), std::string::npos) << again->body;
    EXPECT_EQ(server_->Documents().Find(d.id)->signedAt, signedAt);
}

TEST_F(PageTest, OnlyTheFormsPostSigns)
{
    const DocumentAnswer d = Submit();
    const std::string pair = "0=" + d.id + "&1=" + d.token;
    // A link or an image of another page sends a GET: it shows the page, however often.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client_->Get("/Documents/DocumentDetails.aspx?" + pair + "&sign=1")->status, 200);
    EXPECT_EQ(Status(d.id), "In Progress");
    // The pair in the URL of a post, not in its form, signs nothing.
    EXPECT_EQ(SignForm("", "?" + pair)->status, 404);
    EXPECT_EQ(client_->Put("/Documents/DocumentDetails.aspx?" + pair, pair, "application/x-www-form-urlencoded")->status,
              405);
    EXPECT_EQ(Status(d.id), "In Progress");
    // The form's fields in any order, beside others.
    EXPECT_EQ(SignForm("1=" + d.token + "&x=y&0=" + d.id)->status, 303);
    EXPECT_EQ(Status(d.id), "Completed");
}
