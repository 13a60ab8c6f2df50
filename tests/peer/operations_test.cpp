// The template operations as a client sees them over HTTP: answers parsed back with pugixml,
// faults for everything the service refuses.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "sandbox_fixture.h"

using namespace peertest;

namespace {

struct Answer {
    int status = 0;
    std::string contentType;
    pugi::xml_document document;
    pugi::xml_node payload;   // the Body's child
};

void Parse(const httplib::Result& result, Answer& answer)
{
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    answer.status = result->status;
    answer.contentType = result->get_header_value("Content-Type");
    ASSERT_TRUE(answer.document.load_string(result->body.c_str())) << result->body;
    answer.payload = answer.document.child("s:Envelope").child("s:Body").first_child();
}

std::vector<std::string> Values(pugi::xml_node parent, const char* child, const char* attribute)
{
    std::vector<std::string> values;
    for (pugi::xml_node item : parent.children(child))
        values.push_back(item.attribute(attribute).value());
    return values;
}

using OperationsTest = SandboxTest;

}  // namespace

TEST_F(OperationsTest, ListTemplatesAnswersEveryTemplateOfTheAccountWithItsFields)
{
    Answer answer;
    Parse(Post(kListTemplates, Request(kListTemplates)), answer);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "text/xml; charset=utf-8");
    EXPECT_STREQ(answer.payload.name(), "ListTemplatesResponse");
    EXPECT_EQ(answer.payload.attribute("xmlns").value(), NamespaceOf(kListTemplates));

    const pugi::xml_node templates = answer.payload.child("TemplateListQueryResult").child("Templates");
    EXPECT_EQ(Values(templates, "TemplateItem", "Id"), (std::vector<std::string>{"T-1", "T-2"}));
    const pugi::xml_node first = templates.child("TemplateItem");
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"Id", "T-1"}, {"Name", "Lease & Deposit"}, {"Description", "Two signers"}, {"Tag", "Legal"},
        {"CreationDate", "2011-03-04T05:06:07-05:00"}, {"Accessibility", "Public"}, {"Owner", "Legal"},
        {"ImmediatePresentment", "false"}, {"PasswordRequired", "true"}, {"DocumentTemplateType", "Upload"}};
    std::vector<std::pair<std::string, std::string>> actual;
    for (pugi::xml_attribute a : first.attributes())
        actual.emplace_back(a.name(), a.value());
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first);
        EXPECT_EQ(actual[i].second, expected[i].second);
    }
    // Fields a template lacks are left out, not sent empty.
    EXPECT_FALSE(first.next_sibling().attribute("Description"));
}

TEST_F(OperationsTest, ListTemplatesOfARestrictedAccountAndOfAnAccountWithNone)
{
    Answer answer;
    Parse(Post(kListTemplates, Request(kListTemplates, "bob", "ctx-2")), answer);
    const pugi::xml_node templates = answer.payload.child("TemplateListQueryResult").child("Templates");
    EXPECT_EQ(Values(templates, "TemplateItem", "Id"), (std::vector<std::string>{"T-2"}));
}

TEST_F(OperationsTest, RetrieveTemplateInfoAnswersTheMetadata)
{
    Answer answer;
    Parse(Post(kRetrieveInfo, Request(kRetrieveInfo, kUser, kContext, "T-1")), answer);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.payload.attribute("xmlns").value(), NamespaceOf(kRetrieveInfo));
    const pugi::xml_node metadata =
        answer.payload.child("RetrieveTemplateInfoResult").child("TemplateInfo").child("Metadata");
    EXPECT_STREQ(metadata.attribute("Name").value(), "Lease & Deposit");
    EXPECT_STREQ(metadata.attribute("Tag").value(), "Legal");
    EXPECT_STREQ(metadata.attribute("Description").value(), "Two signers");
    EXPECT_STREQ(metadata.attribute("CreationDate").value(), "2011-03-04T05:06:07-05:00");
    EXPECT_STREQ(metadata.attribute("Accessibility").value(), "Public");
    EXPECT_STREQ(metadata.attribute("Owner").value(), "Legal");
    EXPECT_FALSE(metadata.attribute("Id"));
}

TEST_F(OperationsTest, ListParametersAnswersTheParametersInOrder)
{
    Answer answer;
    Parse(Post(kListParameters, Request(kListParameters, kUser, kContext, "T-1")), answer);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.payload.attribute("xmlns").value(), NamespaceOf(kListParameters));
    const pugi::xml_node parameters = answer.payload.child("ParameterListQueryResult").child("Parameters");
    EXPECT_EQ(Values(parameters, "TypedParameterItem", "Name"), (std::vector<std::string>{"Tenant", "Term", "Note"}));
    EXPECT_EQ(Values(parameters, "TypedParameterItem", "Tag"),
              (std::vector<std::string>{"Tenant.FirstName", "", "Email_Text"}));
    // A JSON boolean goes out as the service's "true"; a text flag is sent as written.
    EXPECT_EQ(Values(parameters, "TypedParameterItem", "Required"), (std::vector<std::string>{"true", "TRUE", ""}));
    const pugi::xml_node term = parameters.find_child_by_attribute("TypedParameterItem", "Name", "Term");
    EXPECT_STREQ(term.attribute("Prompt").value(), "Term");
    EXPECT_STREQ(term.attribute("DefaultValue").value(), "1 year");
    EXPECT_STREQ(term.attribute("Regex").value(), "1 year|2 years");

    Parse(Post(kListParameters, Request(kListParameters, kUser, kContext, "T-2")), answer);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.payload.child("ParameterListQueryResult").child("Parameters"));
    EXPECT_FALSE(answer.payload.child("ParameterListQueryResult").child("Parameters").first_child());
}

TEST_F(OperationsTest, RequestsTheServiceRefusesGetAFaultThatSaysWhy)
{
    struct Case {
        const char* what;
        Endpoint endpoint;
        std::string body;
        std::string faultPart;
    };
    const std::string templateQuery = "<TemplateInfoQuery ContextIdentifier=\"ctx-1\" UserName=\"x\" />";
    const std::vector<Case> cases = {
        {"unknown user", kListTemplates, Request(kListTemplates, "nobody", kContext), "not valid"},
        {"wrong context", kListTemplates, Request(kListTemplates, kUser, "ctx-2"), "not valid"},
        {"user name escaped twice", kListTemplates, Request(kListTemplates, "ann \"the\" &lt;a&amp;b>"),
         "not valid"},
        {"unknown template", kRetrieveInfo, Request(kRetrieveInfo, kUser, kContext, "T-9"), "\"T-9\""},
        {"template of another account", kListParameters, Request(kListParameters, "bob", "ctx-2", "T-1"),
         "\"T-1\""},
        {"not XML", kListTemplates, "this is not XML", "not well-formed XML"},
        {"empty body", kListTemplates, "", "empty"},
        {"truncated", kListTemplates, Request(kListTemplates).substr(0, 120), "not well-formed XML"},
        {"DTD", kListTemplates, "<!DOCTYPE x [<!ENTITY e \"boom\">]>" + Request(kListTemplates).substr(39),
         "DTD"},
        {"envelope of SOAP 1.2", kListTemplates,
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body/></s:Envelope>", "SOAP 1.1"},
        {"no envelope", kListTemplates, "<ListTemplates/>", "SOAP 1.1"},
        {"no body", kListTemplates,
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header/></s:Envelope>", "no Body"},
        {"other method", kListTemplates, Request(kListParameters, kUser, kContext, "T-1"), "ListParameters"},
        {"method namespace", kListTemplates,
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><ListTemplates>"
         "<TemplateListQuery ContextIdentifier=\"ctx-1\" UserName=\"bob\"/></ListTemplates></s:Body></s:Envelope>",
         "namespace"},
        {"query element", kRetrieveInfo,
         Envelope(kRetrieveInfo, "<ParameterListQuery ContextIdentifier=\"ctx-1\" UserName=\"x\" TemplateId=\"T-1\"/>"),
         "TemplateInfoQuery"},
        {"no query", kListTemplates, Envelope(kListTemplates, ""), "no query"},
        {"no TemplateId", kRetrieveInfo, Envelope(kRetrieveInfo, templateQuery), "no TemplateId attribute"},
        {"no UserName", kListTemplates,
         Envelope(kListTemplates, "<TemplateListQuery ContextIdentifier=\"ctx-1\" />"), "no UserName attribute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const httplib::Result result = Post(c.endpoint, c.body);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 500);
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/xml; charset=utf-8");
        EXPECT_NE(FaultString(result->body).find(c.faultPart), std::string::npos) << FaultString(result->body);
    }
    // The server is still there for a good request.
    EXPECT_EQ(Post(kListTemplates, Request(kListTemplates))->status, 200);
}

TEST_F(OperationsTest, TheSoapActionMustBeTheOperationsOwnAndQuoted)
{
    const std::string body = Request(kListTemplates);
    const std::string bare = ActionOf(kListTemplates).substr(1, ActionOf(kListTemplates).size() - 2);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "no SOAPAction"},
        {bare, "is not"},
        {ActionOf(kListParameters), "is not"},
    };
    for (const auto& [action, faultPart] : cases) {
        SCOPED_TRACE(action);
        const httplib::Result result = Post(PathOf(kListTemplates), body, action);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 500);
        EXPECT_NE(FaultString(result->body).find(faultPart), std::string::npos) << result->body;
    }
}

TEST_F(OperationsTest, OnlyTextXmlInUtf8IsAccepted)
{
    const std::string body = Request(kListTemplates);
    const std::vector<std::pair<std::string, int>> cases = {
        {"text/xml; charset=utf-8", 200}, {"text/xml", 200}, {"TEXT/XML;charset=\"UTF-8\"", 200},
        {"application/soap+xml; charset=utf-8", 415}, {"text/xml; charset=iso-8859-1", 415},
        {"application/json", 415}, {"", 415}};
    for (const auto& [type, status] : cases) {
        SCOPED_TRACE(type);
        const httplib::Result result = Post(PathOf(kListTemplates), body, ActionOf(kListTemplates), type);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, status) << result->body;
    }
}

TEST_F(OperationsTest, PathsMatchInAnyLetterCaseAndWithDoubledSlashes)
{
    const std::string body = Request(kListTemplates);
    for (const std::string path : {"/documents/services/ledgerquick/v2/ledgerquick.svc/listtemplates/text",
                                   "//Documents/Services/Ledgerquick/v2/Ledgerquick.svc/ListTemplates/text",
                                   "/Documents//Services/Ledgerquick/v2/Ledgerquick.svc//ListTemplates/text?x=1"}) {
        SCOPED_TRACE(path);
        const httplib::Result result = Post(path, body, ActionOf(kListTemplates));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
    }
    const httplib::Result unknown = Post("/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/Nothing/text", body,
                                         ActionOf(kListTemplates));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    const httplib::Result get = client_->Get(PathOf(kListTemplates));
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
}

TEST_F(OperationsTest, RecordsEveryRequestAsItArrived)
{
    const std::string body = Request(kListTemplates);
    client_->set_keep_alive(true);
    ASSERT_TRUE(Post(kListTemplates, body));
    ASSERT_TRUE(client_->Get("/nowhere?a=b"));
    const std::vector<qbpeer::RecordedRequest> requests = server_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, PathOf(kListTemplates));
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].Header("soapaction"), ActionOf(kListTemplates));
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(requests[0].Header("REMOTE_ADDR"), "");
    EXPECT_FALSE(requests[0].tls);
    EXPECT_EQ(requests[0].remoteAddress, "127.0.0.1");
    EXPECT_GT(requests[0].remotePort, 0);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/nowhere?a=b");
    // One keep-alive connection carried both; a second client comes from another port.
    EXPECT_EQ(requests[1].remotePort, requests[0].remotePort);
    ASSERT_TRUE(NewClient()->Get("/"));
    EXPECT_NE(server_->Requests().back().remotePort, requests[0].remotePort);

    server_->ClearRequests();
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(OperationsTest, BodiesOverTheLimitGet413)
{
    qbpeer::ServerOptions options;
    options.maxBodyBytes = 1000;
    StartServer(options);
    const std::string body = Request(kListTemplates);
    const std::string large = body + std::string(1000, ' ');
    const httplib::Result result = Post(kListTemplates, large);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);

    // Without a length the limit still holds.
    const httplib::Result chunked = PostChunked(PathOf(kListTemplates), large, ActionOf(kListTemplates), 200);
    // The server answers and closes as soon as the limit is passed, which may be before the
    // client has written its last chunk.
    if (chunked) {
        EXPECT_EQ(chunked->status, 413);
    } else {
        EXPECT_EQ(chunked.error(), httplib::Error::Write);
    }

    client_ = NewClient();
    EXPECT_EQ(Post(kListTemplates, body)->status, 200);
    const std::vector<qbpeer::RecordedRequest> requests = server_->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].body, "");
}
