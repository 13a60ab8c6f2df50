#include <gtest/gtest.h>

#include <string>

#include "support/service_peer.h"

namespace {

using qbpeer::ScriptedBody;
using svctest::ServiceTest;

using TemplateOps = ServiceTest;

const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
    "<s:Body xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";

std::string Ns(const std::string& method)
{
    return "https://" QB_SOAP_NAMESPACE_HOST "/Services/Ledgerquick/" + method;
}

TEST_F(TemplateOps, GoldenRequests)
{
    CTemplate tmpl;
    tmpl.Id = "T-\"1\"&";
    OpListTemplates list(Open(kListTemplatesPath));
    OpRetrieveTemplateInfo info(Open(kRetrieveTemplateInfoPath));
    OpListParams params(Open(kListParamsPath));
    struct Case {
        CWebSvrOp* op;
        CCredentials* credentials;
        const char* method;
        const char* contract;
        std::string body;
    };
    const std::string user = "ann &amp; &quot;co&quot; &lt;x&gt;";
    const Case cases[] = {
        {&list, &list.m_Credentials, "ListTemplates", "IListTemplatesService",
         std::string(kHead) + " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n<ListTemplates xmlns=\"" +
             Ns("ListTemplates") + "\">\n<TemplateListQuery ContextIdentifier=\"c&amp;1\" UserName=\"" + user +
             "\" />\n</ListTemplates>\n</s:Body>\n</s:Envelope>"},
        {&info, &info.m_Credentials, "RetrieveTemplateInfo", "IRetrieveTemplateInfoService",
         std::string(kHead) + "\nxmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n<RetrieveTemplateInfo xmlns=\"" +
             Ns("RetrieveTemplateInfo") + "\">\n<TemplateInfoQuery ContextIdentifier=\"c&amp;1\" UserName=\"" + user +
             "\" TemplateId=\"T-&quot;1&quot;&amp;\" />\n</RetrieveTemplateInfo>\n</s:Body>\n</s:Envelope>"},
        {&params, &params.m_Credentials, "ListParameters", "IListParametersService",
         std::string(kHead) + "\nxmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n<ListParameters xmlns=\"" +
             Ns("ListParameters") + "\">\n<ParameterListQuery ContextIdentifier=\"c&amp;1\" UserName=\"" + user +
             "\" TemplateId=\"T-&quot;1&quot;&amp;\" />\n</ListParameters>\n</s:Body>\n</s:Envelope>"},
    };
    info.m_pTemplate = &tmpl;
    params.m_pTemplate = &tmpl;
    for (const Case& c : cases) {
        server_->ClearRequests();
        c.credentials->UserName = "ann & \"co\" <x>";
        c.credentials->ContextIdentifier = "c&1";
        SplitServiceUrl(c.op->m_strUrl);
        svctest::RunOneCall(*c.op);  // the account is unknown: a fault, but the request is what counts
        EXPECT_EQ(c.op->m_hrStatus, qbwin::E_FAIL) << c.method;
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u) << c.method;
        const qbpeer::RecordedRequest& r = requests[0];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, std::string("/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/") + c.method + "/text");
        EXPECT_EQ(r.body, c.body) << c.method;
        EXPECT_EQ(r.Header("SOAPAction"), "\"" + Ns(c.method) + "/" + c.contract + "/" + c.method + "\"");
        EXPECT_EQ(r.Header("Content-Type"), "text/xml; charset=utf-8");
        EXPECT_EQ(r.Header("Accept"), "text/xml");
        EXPECT_EQ(r.Header("User-Agent"), "Parchmentia/1.2");
    }
}

TEST_F(TemplateOps, NamesAndCaptions)
{
    OpListTemplates list("u");
    OpRetrieveTemplateInfo info("u");
    OpListParams params("u");
    EXPECT_EQ(list.m_strOpName, "OpListTemplates");
    EXPECT_EQ(info.m_strOpName, "OpRetrieveTemplateInfo");
    EXPECT_EQ(params.m_strOpName, "OpListParams");
    EXPECT_STREQ(list.m_Captions[2], "Requesting Templates");
    EXPECT_STREQ(list.m_Captions[5], "User Verified");
    EXPECT_STREQ(params.m_Captions[2], "Requesting Parameters");
    EXPECT_STREQ(params.m_Captions[5], "Parameters Received");
    EXPECT_EQ(params.m_strBodyPath, "/s:Envelope/s:Body");
    EXPECT_EQ(params.m_strFaultElement, "s:Fault");
}

TEST_F(TemplateOps, TheTemplatesOfAnAccount)
{
    auto op = ListTemplates();
    ASSERT_EQ(svctest::RunStepped(*op).result, 1) << std::hex << op->m_hrStatus << op->m_strError;
    ASSERT_EQ(op->m_Templates.size(), 3u);
    const CTemplate& t = *op->m_Templates[0];
    EXPECT_EQ(t.Id, "T-1");
    EXPECT_EQ(t.Name, "Lease & Deposit");
    EXPECT_EQ(t.Description, "Two signers");
    EXPECT_EQ(t.Tag, "Legal");
    EXPECT_EQ(t.CreationDate, "2011-03-04T05:06:07-05:00");
    EXPECT_EQ(t.Accessibility, "Public");
    EXPECT_EQ(t.Owner, "Legal");
    EXPECT_EQ(t.ImmediatePresentment, "false");
    EXPECT_EQ(t.PasswordRequired, "true");
    EXPECT_EQ(t.DocumentTemplateType, "Upload");
    EXPECT_EQ(op->m_Templates[1]->Id, "T-2");
    EXPECT_EQ(op->m_Templates[1]->Owner, "");
    op->FreeTemplates();
    EXPECT_TRUE(op->m_Templates.empty());

    auto bob = ListTemplates("bob", "ctx-2");
    ASSERT_EQ(svctest::RunOneCall(*bob), 1);
    ASSERT_EQ(bob->m_Templates.size(), 1u);
    EXPECT_EQ(bob->m_Templates[0]->Name, "Receipt");
}

TEST_F(TemplateOps, DetailsRefreshTheTemplateInPlace)
{
    CTemplate tmpl;
    tmpl.Id = "T-2";
    tmpl.Owner = "kept";
    tmpl.Tag = "kept too";
    OpRetrieveTemplateInfo op(Open(kRetrieveTemplateInfoPath));
    op.m_Credentials.UserName = svctest::kUser;
    op.m_Credentials.ContextIdentifier = svctest::kContext;
    op.m_pTemplate = &tmpl;
    ASSERT_EQ(svctest::RunStepped(op).result, 1) << op.m_strError;
    EXPECT_EQ(tmpl.Name, "Receipt");
    EXPECT_EQ(tmpl.Description, "One signer");
    EXPECT_EQ(tmpl.Owner, "kept");
    EXPECT_EQ(tmpl.Tag, "kept too");

    OpRetrieveTemplateInfo none(Open(kRetrieveTemplateInfoPath));
    EXPECT_EQ(svctest::RunOneCall(none), 0);  // no template to refresh
    EXPECT_EQ(none.m_hrStatus, qbwin::E_FAIL);
}

TEST_F(TemplateOps, ParametersOfATemplate)
{
    struct Case {
        const char* id;
        int before;
        int after;
    };
    const Case cases[] = {{"T-1", 0, 3}, {"T-1", 98, 100}, {"T-150", 0, 100}, {"T-2", 1, 1}};
    for (const Case& c : cases) {
        CTemplate tmpl;
        tmpl.Id = c.id;
        for (int i = 0; i < c.before; ++i) {
            CTemplateParam held;
            held.Name = "held";
            tmpl.AddParam(held);
        }
        OpListParams op(Open(kListParamsPath));
        op.m_Credentials.UserName = svctest::kUser;
        op.m_Credentials.ContextIdentifier = svctest::kContext;
        op.m_pTemplate = &tmpl;
        ASSERT_EQ(svctest::RunOneCall(op), 1) << c.id << op.m_strError;
        EXPECT_EQ(tmpl.ParamCount, c.after) << c.id;
        if (c.before == 0 && std::string(c.id) == "T-1") {
            const CTemplateParam& tenant = tmpl.Params[0];
            EXPECT_EQ(tenant.Name, "Tenant");
            EXPECT_EQ(tenant.Prompt, "Tenant's first name");
            EXPECT_EQ(tenant.Tag, "Tenant.FirstName");
            EXPECT_EQ(tenant.Required, 1);
            EXPECT_EQ(tenant.ValidationMessage, "Say who");
            EXPECT_EQ(tenant.Type, "Text");
            const CTemplateParam& term = tmpl.Params[1];
            EXPECT_EQ(term.Required, 0);  // "TRUE" is not "true"
            EXPECT_EQ(term.DefaultValue, "1 year");
            EXPECT_EQ(term.Regex, "1 year|2 years");
        }
        if (std::string(c.id) == "T-150") {
            EXPECT_EQ(tmpl.Params[0].Name, "P0");
            EXPECT_EQ(tmpl.Params[99].Name, "P99");
        }
    }
}

TEST_F(TemplateOps, Logon)
{
    const std::string listing = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                                "<ListTemplatesResponse><TemplateListQueryResult>";
    const std::string end = "</TemplateListQueryResult></ListTemplatesResponse></s:Body></s:Envelope>";
    struct Case {
        const char* name;
        const char* user;
        const char* context;
        std::string customBody;
        qbwin::HRESULT result;
    };
    const Case cases[] = {
        {"accepted", svctest::kUser, svctest::kContext, "", qbwin::S_OK},
        {"unknown context", svctest::kUser, "ctx-2", "", qbwin::E_FAIL},
        {"no templates", "bob", "ctx-2", listing + "<Templates/>" + end, qbwin::S_OK},
        {"no Templates level", "bob", "ctx-2", listing + end, qbwin::S_FALSE},
        {"empty answer", "bob", "ctx-2", "\n", qbwin::E_FAIL},
    };
    for (const Case& c : cases) {
        if (!c.customBody.empty()) {
            Script(svctest::Answer(0, ScriptedBody::Custom, 1, c.customBody == "\n" ? std::string() : c.customBody));
        }
        CProtocol protocol;
        CCredentials credentials;
        credentials.UserName = c.user;
        credentials.ContextIdentifier = c.context;
        EXPECT_EQ(protocol.Logon(credentials), c.result) << c.name;
        EXPECT_TRUE(g_pWebSvrAPI) << c.name;  // left open for the operations that follow
    }
    EXPECT_FALSE(g_pWebSvrAPI);  // each logon object closed it as it went

    server_->Stop();
    CProtocol protocol;
    CCredentials credentials;
    EXPECT_EQ(protocol.Logon(credentials), kStatusConnectionFailed);
}

// The response is read as text: a NUL ends the text of the piece it falls in.
TEST_F(TemplateOps, ANulInTheAnswerCutsItsText)
{
    auto normal = ListTemplates();
    ASSERT_EQ(svctest::RunOneCall(*normal), 1);
    const std::string answer = normal->m_strResponse;
    ASSERT_LT(answer.size() + 20, CWebSvrOp::kReceivePiece);
    for (const bool stepped : {false, true}) {
        Script(svctest::Answer(200, ScriptedBody::Custom, 1, answer + std::string(1, '\0') + "<never read/>"));
        auto op = ListTemplates();
        const int result = stepped ? svctest::RunStepped(*op).result : svctest::RunOneCall(*op);
        EXPECT_EQ(result, 1) << stepped;
        EXPECT_EQ(op->m_strResponse, answer) << stepped;
        EXPECT_EQ(op->m_Templates.size(), 3u) << stepped;
    }
}

TEST(TemplateParse, ResponseTextsWithoutTheNetwork)
{
    struct Case {
        const char* text;
        int result;
        qbwin::HRESULT status;
    };
    const Case cases[] = {
        {"<s:Envelope xmlns:s=\"x\"><s:Body><s:Fault><faultcode>s:Client</faultcode>"
         "<faultstring>No</faultstring></s:Fault></s:Body></s:Envelope>",
         0, qbwin::E_FAIL},
        {"<s:Envelope xmlns:s=\"x\"><s:Body><ListTemplatesResponse/></s:Body></s:Envelope>", 0, qbwin::S_FALSE},
        {"<s:Envelope xmlns:s=\"x\"><s:Body><ListTemplatesResponse><TemplateListQueryResult><Templates>"
         "<TemplateItem Id=\"a\"/><x><TemplateItem Id=\"b\"/></x></Templates></TemplateListQueryResult>"
         "</ListTemplatesResponse></s:Body></s:Envelope>",
         1, qbwin::S_OK},
        {"", 0, qbwin::E_FAIL},
    };
    for (const Case& c : cases) {
        OpListTemplates op("https://h/p");
        EXPECT_EQ(op.ParseResponseText(c.text), c.result) << c.text;
        EXPECT_EQ(op.m_hrStatus, c.status) << c.text;
    }
}

}  // namespace
