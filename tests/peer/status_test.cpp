// A submitted document's life: CheckStatus while an admin (over HTTP, or the program's
// --set-status on the same storage) moves its status, the rule of the data file, the signed
// copy and the status page, each only for the document's own Id and AuthToken.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document_requests.h"
#include "pdf_check.h"
#include "peer/soap_response.h"
#include "support/fresh_profile.h"

using namespace peertest;

namespace {

class StatusTest : public SandboxTest {
protected:
    DocumentAnswer SubmitFile(const std::string& bytes, const std::string& expirationDate = "")
    {
        Submission s;
        s.documentName = "Lease &lt;b&gt; &amp; &#8220;Deposit&#8221;";
        s.expirationDate = expirationDate;
        s.data = Base64Lines(bytes);
        return ParseSubmitAnswer(Post(kSubmitPath, SubmitWithFileRequest(s), SubmitAction(kSubmitWithFile)),
                                 kSubmitWithFile);
    }
    httplib::Result Check(const DocumentAnswer& d) { return Check(d.id, d.token); }
    httplib::Result Check(const std::string& id, const std::string& token)
    {
        return Post(kCheckStatusPath, CheckStatusRequest(id, token), CheckStatusAction());
    }
    httplib::Result SetStatus(const std::string& id, const std::string& status)
    {
        return client_->Post("/admin/documents/" + id + "/status", AdminHeaders(), status, "text/plain");
    }
    // As the client fetches it: a GET with a body of two line feeds.
    httplib::Result SignedCopy(const std::string& id, const std::string& token)
    {
        httplib::Request request;
        request.method = "GET";
        request.path = "/documents/RetrievePdf.aspx?i=" + id + "&a=" + token;
        request.body = "\n\n";
        request.set_header("Content-Length", "2");
        return client_->send(request);
    }
};

}  // namespace

TEST_F(StatusTest, TheStatusMovesByTheAdminInterface)
{
    const DocumentAnswer d = SubmitFile("%PDF-1.4 tiny");
    ASSERT_EQ(d.status, 200) << d.body;
    EXPECT_EQ(StatusOf(Check(d)), "In Progress");
    for (const std::string status : {"Completed", "Expired", "completed", "In Progress"}) {
        SCOPED_TRACE(status);
        const httplib::Result set = SetStatus(d.id, status + "\n");
        ASSERT_TRUE(set);
        EXPECT_EQ(set->status, 200) << set->body;
        EXPECT_EQ(StatusOf(Check(d)), status);
    }
    EXPECT_EQ(server_->Documents().Find(d.id)->statusChecks, 5);

    const std::vector<std::pair<std::string, int>> refused = {{"", 400}, {"two\nlines", 400}};
    for (const auto& [status, code] : refused)
        EXPECT_EQ(SetStatus(d.id, status)->status, code) << status;
    EXPECT_EQ(SetStatus("0123456789abcdef0123456789abcdef", "Completed")->status, 404);
    EXPECT_EQ(SetStatus("../../etc", "Completed")->status, 404);
    const httplib::Result record = client_->Get("/admin/documents/" + d.id, AdminHeaders());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, 200);
    EXPECT_NE(record->body.find("\"Status\": \"In Progress\""), std::string::npos) << record->body;
    // Admin requests are not the service's: neither recorded nor scripted.
    for (const qbpeer::RecordedRequest& request : server_->Requests())
        EXPECT_FALSE(request.target.starts_with("/admin/")) << request.target;
}

TEST_F(StatusTest, TheAdminInterfaceWantsTheRunsTokenThroughALoopbackHost)
{
    const DocumentAnswer d = SubmitFile("x");
    const std::string port = std::to_string(server_->Port());
    const std::string bearer = "Bearer " + server_->AdminToken();
    struct Case {
        const char* what;
        httplib::Headers headers;
        int status;
    };
    const std::vector<Case> cases = {
        {"no token", {}, 401},
        {"a wrong token", {{"Authorization", "Bearer 0123456789abcdef0123456789abcdef"}}, 401},
        {"the token cut short", {{"Authorization", bearer.substr(0, bearer.size() - 1)}}, 401},
        {"the token in another scheme", {{"Authorization", "Basic " + server_->AdminToken()}}, 401},
        {"the token twice", {{"Authorization", bearer}, {"Authorization", bearer}}, 401},
        // A page that points a name of its own at 127.0.0.1 sends that name.
        {"a web site's host", {{"Authorization", bearer}, {"Host", "rebind.example:" + port}}, 403},
        {"a host that begins like a loopback one", {{"Authorization", bearer}, {"Host", "127.0.0.1.example"}}, 403},
        {"a loopback host with a port that is not one", {{"Authorization", bearer}, {"Host", "127.0.0.1:x"}}, 403},
        {"localhost", {{"Authorization", bearer}, {"Host", "LocalHost:" + port}}, 200},
        {"IPv6 loopback", {{"Authorization", bearer}, {"Host", "[::1]:" + port}}, 200},
        {"the address it listens on", {{"Authorization", bearer}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const httplib::Result set = client_->Post("/admin/documents/" + d.id + "/status", c.headers, "Expired", "text/plain");
        ASSERT_TRUE(set);
        EXPECT_EQ(set->status, c.status) << set->body;
        const httplib::Result record = client_->Get("/admin/documents/" + d.id, c.headers);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status, c.status);
        // A refused client learns nothing of the document and changes nothing.
        EXPECT_EQ(record->body.find(d.token) != std::string::npos, c.status == 200);
        EXPECT_EQ(server_->Documents().Find(d.id)->status, c.status == 200 ? "Expired" : "In Progress");
        std::string error;
        ASSERT_TRUE(server_->Documents().SetStatus(d.id, "In Progress", error)) << error;
    }
}

TEST_F(StatusTest, CheckStatusNeedsTheDocumentsOwnPair)
{
    const DocumentAnswer d = SubmitFile("x");
    const DocumentAnswer other = SubmitFile("y");
    const std::vector<std::pair<std::string, std::string>> wrong = {
        {d.id, other.token}, {d.id, ""}, {d.id, d.token.substr(1)}, {"nothing", d.token}, {"", ""}};
    for (const auto& [id, token] : wrong) {
        SCOPED_TRACE(id + "/" + token);
        const httplib::Result result = Check(id, token);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 500);
        EXPECT_NE(FaultString(result->body).find("does not exist or its AuthToken is not valid"), std::string::npos);
    }
    // A quotation mark in the id is sent as it stands, which is no longer XML.
    EXPECT_NE(FaultString(Check("a\"b", d.token)->body).find("not well-formed"), std::string::npos);
    // Refused checks were not counted.
    EXPECT_EQ(server_->Documents().Find(d.id)->statusChecks, 0);
}

TEST_F(StatusTest, TheDataFileCanCompleteDocumentsAfterSomeChecks)
{
    std::string data(kData);
    data.insert(data.rfind('}'), ", \"Rules\": {\"CompleteAfterChecks\": 2}");
    std::string error;
    server_ = std::make_unique<qbpeer::SandboxServer>(qbpeer::SandboxData::FromJson(data, error));
    ASSERT_EQ(error, "");
    ASSERT_TRUE(server_->Start(error)) << error;
    client_ = NewClient();
    const DocumentAnswer d = SubmitFile("x");
    EXPECT_EQ(StatusOf(Check(d)), "In Progress");
    EXPECT_EQ(StatusOf(Check(d)), "In Progress");
    EXPECT_EQ(StatusOf(Check(d)), "Completed");
    // An expired document stays expired.
    ASSERT_EQ(SetStatus(d.id, "Expired")->status, 200);
    EXPECT_EQ(StatusOf(Check(d)), "Expired");
}

TEST(ExpiryTest, AnExpiryDateIsTheLastDayToSign)
{
    struct Case {
        const char* expiry;
        const char* today;
        bool past;
    };
    const std::vector<Case> cases = {
        {"2024-05-01", "2024-05-02", true},  {"2023-12-31", "2024-01-01", true},
        {"2024-05-01", "2024-05-01", false}, {"2024-05-02", "2024-05-01", false},
        // Only the form the client writes counts; anything else never expires.
        {"", "2024-05-01", false},           {"2024-5-1", "2024-05-02", false},
        {"05/01/2024", "2024-05-02", false}, {"2024-05-01T00:00", "2024-05-02", false},
        {"2024/05/01", "2024-05-02", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qbpeer::PastExpiry(c.expiry, c.today), c.past) << c.expiry << " on " << c.today;
}

TEST_F(StatusTest, ADocumentPastItsExpiryDateExpires)
{
    std::string data(kData);
    data.insert(data.rfind('}'), ", \"Rules\": {\"CompleteAfterChecks\": 1}");
    std::string error;
    server_ = std::make_unique<qbpeer::SandboxServer>(qbpeer::SandboxData::FromJson(data, error));
    ASSERT_TRUE(server_->Start(error)) << error;
    client_ = NewClient();
    struct Case {
        std::string expiry;
        const char* first;   // the first check, then the second
        const char* second;
    };
    const std::vector<Case> cases = {
        {"2001-02-03", "Expired", "Expired"},          // the rule does not complete an expired document
        {qbpeer::LocalDate(), "In Progress", "Completed"},
        {"2999-12-31", "In Progress", "Completed"},
        {"", "In Progress", "Completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiry);
        const DocumentAnswer d = SubmitFile("x", c.expiry);
        ASSERT_EQ(d.status, 200) << d.body;
        // The page says what the next check will, before any check was made.
        const std::string page = client_->Get("/Documents/DocumentDetails.aspx?0=" + d.id + "&1=" + d.token)->body;
        EXPECT_NE(page.find(std::string("<th>Status</th><td>") + c.first), std::string::npos) << page;
        EXPECT_EQ(StatusOf(Check(d)), c.first);
        EXPECT_EQ(StatusOf(Check(d)), c.second);
    }
    // Only a document in progress expires: one completed before its date stays completed.
    const DocumentAnswer late = SubmitFile("x", "2001-02-03");
    ASSERT_EQ(SetStatus(late.id, "Completed")->status, 200);
    EXPECT_EQ(StatusOf(Check(late)), "Completed");
    // An expired document cannot be signed on its page.
    const DocumentAnswer expired = SubmitFile("x", "2001-02-03");
    const httplib::Result sign = client_->Post("/Documents/DocumentDetails.aspx", "0=" + expired.id + "&1=" + expired.token,
                                               "application/x-www-form-urlencoded");
    EXPECT_EQ(sign->status, 409);
    EXPECT_NE(sign->body.find("Its status is Expired."), std::string::npos) << sign->body;
    EXPECT_EQ(server_->Documents().Find(expired.id)->status, "Expired");
    EXPECT_EQ(server_->Documents().Find(expired.id)->signedAt, "");
}

TEST_F(StatusTest, TheCommandLineChangesTheStatusOfARunningSandbox)
{
    qbtest::FreshProfile profile;
    qbpeer::ServerOptions options;
    options.storage = profile.path("storage");
    StartServer(options);
    const DocumentAnswer d = SubmitFile("x");
    const std::string program = SandboxProgram();
    ASSERT_TRUE(std::filesystem::exists(program)) << program << " (build quillbrook-sandbox)";
    const auto run = [&](const std::string& arguments) {
        return std::system((program + " --storage " + options.storage + " " + arguments + " >/dev/null 2>&1").c_str());
    };
    EXPECT_EQ(run("--set-status " + d.id + " Completed"), 0);
    EXPECT_EQ(StatusOf(Check(d)), "Completed");
    EXPECT_EQ(run("--set-status " + d.id + " 'Expired'"), 0);
    EXPECT_EQ(StatusOf(Check(d)), "Expired");
    EXPECT_NE(run("--set-status 0123456789abcdef0123456789abcdef Completed"), 0);
    EXPECT_NE(run("--set-status " + d.id + " ''"), 0);
    EXPECT_EQ(StatusOf(Check(d)), "Expired");
}

TEST_F(StatusTest, TheSignedCopyIsForACompletedDocumentAndItsPairOnly)
{
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\ntrailer\n<< >>\n%%EOF\n";
    const DocumentAnswer d = SubmitFile(pdf);
    const DocumentAnswer other = SubmitFile("not a PDF");
    httplib::Result result = SignedCopy(d.id, d.token);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 409);
    ASSERT_EQ(SetStatus(d.id, "Completed")->status, 200);
    ASSERT_EQ(SetStatus(other.id, "Completed")->status, 200);
    for (const auto& [id, token] : std::vector<std::pair<std::string, std::string>>{
             {d.id, other.token}, {other.id, d.token}, {d.id, ""}, {"", ""}, {"../" + d.id, d.token}}) {
        EXPECT_EQ(SignedCopy(id, token)->status, 404) << id << "/" << token;
    }

    result = SignedCopy(d.id, d.token);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/pdf");
    // A PDF of its own, with the file as it was sent attached to it unchanged.
    PdfLayout layout = ReadPdf(result->body);
    ASSERT_EQ(layout.problem, "") << result->body;
    EXPECT_EQ(layout.streams.at(7), pdf);
    EXPECT_NE(layout.streams.at(5).find("(    Tenant: Ann) Tj"), std::string::npos) << layout.streams.at(5);

    result = SignedCopy(other.id, other.token);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    layout = ReadPdf(result->body);
    ASSERT_EQ(layout.problem, "") << result->body;
    EXPECT_EQ(layout.streams.at(7), "not a PDF");

    ASSERT_EQ(SetStatus(d.id, "Expired")->status, 200);
    EXPECT_EQ(SignedCopy(d.id, d.token)->status, 409);
    // A scripted fault applies to the signed copy as to any operation.
    qbpeer::ScriptedResponse script;
    script.operation = "RetrievePdf";
    script.status = 503;
    script.body = qbpeer::ScriptedBody::Html;
    server_->Script(script);
    EXPECT_EQ(SignedCopy(other.id, other.token)->status, 503);
    EXPECT_EQ(SignedCopy(other.id, other.token)->status, 200);
}

TEST_F(StatusTest, TheDetailsPageShowsTheStatusEscaped)
{
    const DocumentAnswer d = SubmitFile("x");
    const std::string path = "/Documents/DocumentDetails.aspx?0=" + d.id + "&1=" + d.token;
    httplib::Result page = client_->Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("Lease &lt;b&gt; &amp; \xE2\x80\x9C" "Deposit\xE2\x80\x9D"), std::string::npos)
        << page->body;
    EXPECT_EQ(page->body.find("<b>"), std::string::npos);
    EXPECT_NE(page->body.find("In Progress"), std::string::npos);
    EXPECT_EQ(page->body.find("RetrievePdf"), std::string::npos);

    ASSERT_EQ(SetStatus(d.id, "Completed")->status, 200);
    page = client_->Get(path);
    EXPECT_NE(page->body.find("RetrievePdf.aspx?i=" + d.id + "&amp;a=" + d.token), std::string::npos);
    EXPECT_EQ(client_->Get("/Documents/DocumentDetails.aspx?0=" + d.id + "&1=x")->status, 404);
}
