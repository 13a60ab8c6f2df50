#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fresh_profile.h"
#include "xml/ParseXml.h"
#include "xml/XmlDoc.h"

using namespace qbwin;

namespace {

// The path operations are a mix-in of the service operations; a bare one stands in here.
struct Parser : CParseXML {};

const char kUnchanged[] = "<unchanged>";

const std::string kResponse =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
    "<R xmlns=\"urn:svc\">"
    "<Plain>value</Plain>"
    "<Spaces>  \r\n\t </Spaces>"
    "<Mixed><Child>inner</Child>after<Child/>last</Mixed>"
    "<OnlyChild><Child>inner</Child></OnlyChild>"
    "<Entities>a &amp; b &lt;c&gt; caf&#233;</Entities>"
    "<Commented><!--note--><?pi x?>text</Commented>"
    "<CData><![CDATA[raw]]></CData>"
    "<CDataThenText><![CDATA[raw]]>text</CDataThenText>"
    "<Empty/>"
    "<Bytes>Caf\xC3\xA9 \xE9\xFF</Bytes>"
    "<Item Id=\"1\" s:Kind=\"k\" Empty=\"\"/>"
    "</R></s:Body></s:Envelope>";

std::string NameOf(const xml::Node& node)
{
    return node ? node.Name() : "<none>";
}

class XmlDocTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(doc.LoadXml(kResponse), S_OK); }

    CXMLDoc doc;
    Parser parser;
};

}  // namespace

TEST_F(XmlDocTest, NodeTextByPath)
{
    struct Case { std::string from; std::string path; HRESULT hr; std::string text; } cases[] = {
        {"", "/s:Envelope/s:Body/R/Plain", S_OK, "value"},
        {"", "/Envelope/Body/R/Plain", S_FALSE, kUnchanged},        // the prefix is part of the name
        {"", "/soap:Envelope/soap:Body/R/Plain", S_FALSE, kUnchanged},
        {"", "s:Envelope/s:Body/R/Plain", S_OK, "value"},           // relative to the document
        {"/s:Envelope/s:Body", "R/Plain", S_OK, "value"},           // default namespace: bare name
        {"/s:Envelope/s:Body", "/s:Envelope/s:Body/R/Plain", S_OK, "value"},
        {"/s:Envelope/s:Body/R", "Spaces", S_FALSE, kUnchanged},    // whitespace alone is no text
        {"/s:Envelope/s:Body/R", "Mixed", S_OK, "after"},           // first text only, after a child
        {"/s:Envelope/s:Body/R", "OnlyChild", S_FALSE, kUnchanged},
        {"/s:Envelope/s:Body/R", "OnlyChild/Child", S_OK, "inner"},
        {"/s:Envelope/s:Body/R", "Entities", S_OK, "a & b <c> caf\xC3\xA9"},
        {"/s:Envelope/s:Body/R", "Commented", S_OK, "text"},
        {"/s:Envelope/s:Body/R", "CData", S_FALSE, kUnchanged},     // a CDATA section is no text node
        {"/s:Envelope/s:Body/R", "CDataThenText", S_OK, "text"},
        {"/s:Envelope/s:Body/R", "Empty", S_FALSE, kUnchanged},
        {"/s:Envelope/s:Body/R", "Bytes", S_OK, "Caf\xC3\xA9 \xE9\xFF"},  // bytes as they came
        {"/s:Envelope/s:Body/R", "Missing", S_FALSE, kUnchanged},
        {"/s:Envelope/s:Body/R", "../R/Plain", S_OK, "value"},
        {"/s:Envelope/s:Body/R", "", E_INVALIDARG, kUnchanged},
        {"/s:Envelope/s:Body/R", "Plain[1]", E_INVALIDARG, kUnchanged},
        {"/s:Envelope/s:Body/R", "//Plain", E_INVALIDARG, kUnchanged},
    };
    for (const auto& c : cases) {
        CXMLDoc local;
        ASSERT_EQ(local.LoadXml(kResponse), S_OK);
        if (!c.from.empty()) {
            ASSERT_EQ(parser.SelectNode(c.from, local), S_OK) << c.from;
        }
        const xml::Node before = local.CurrentNode();
        std::string text = kUnchanged;
        EXPECT_EQ(parser.GetNodeText(c.path, local, text), c.hr) << c.path;
        EXPECT_EQ(text, c.text) << c.path;
        EXPECT_EQ(local.CurrentNode(), before) << c.path;
    }
}

TEST_F(XmlDocTest, FindNodeAndSelectNodeMoveFromTheCurrentNode)
{
    ASSERT_EQ(parser.SelectNode("/s:Envelope/s:Body/R", doc), S_OK);
    struct Case { std::string path; HRESULT hr; std::string found; } cases[] = {
        {"", S_OK, "R"},
        {"..", S_OK, "s:Body"},
        {"../..", S_OK, "s:Envelope"},
        {"../", E_INVALIDARG, "<none>"},        // nothing left to select
        {"../../s:Body", S_OK, "s:Body"},
        {"../../..", S_OK, "#document"},
        {"../../../..", S_FALSE, "<none>"},     // above the document
        {"../../../../..", S_FALSE, "<none>"},
        {"../../../../x", S_FALSE, "<none>"},
        {"Item", S_OK, "Item"},
        {"./Mixed/Child", S_OK, "Child"},
        {"/s:Envelope", S_OK, "s:Envelope"},
        {"Nope", S_FALSE, "<none>"},
        {"Item/@Id", E_INVALIDARG, "<none>"},
    };
    const xml::Node r = doc.CurrentNode();
    for (const auto& c : cases) {
        xml::Node found = doc.DocumentNode();  // a failure leaves no node
        EXPECT_EQ(parser.FindNode(c.path, doc, &found), c.hr) << c.path;
        EXPECT_EQ(NameOf(found), c.found) << c.path;
        EXPECT_EQ(doc.CurrentNode(), r) << c.path;
    }
    EXPECT_EQ(parser.FindNode("Item", doc, nullptr), E_INVALIDARG);

    // SelectNode moves only on success.
    EXPECT_EQ(parser.SelectNode("Nope", doc), S_FALSE);
    EXPECT_EQ(doc.CurrentNode(), r);
    EXPECT_EQ(parser.SelectNode("..", doc), S_OK);
    EXPECT_EQ(NameOf(doc.CurrentNode()), "s:Body");
    EXPECT_EQ(parser.SelectNode("", doc), S_OK);
    EXPECT_EQ(NameOf(doc.CurrentNode()), "s:Body");
}

TEST_F(XmlDocTest, AttributesOfTheCurrentNodeOrAGivenElement)
{
    ASSERT_EQ(parser.SelectNode("/s:Envelope/s:Body/R/Item", doc), S_OK);
    xml::Node mixed;
    ASSERT_EQ(parser.FindNode("../Mixed", doc, &mixed), S_OK);
    xml::Node text = mixed.FirstChild().NextSibling();
    struct Case { const xml::Node* element; std::string name; HRESULT hr; std::string value; } cases[] = {
        {nullptr, "Id", S_OK, "1"},
        {nullptr, "s:Kind", S_OK, "k"},
        {nullptr, "Kind", S_FALSE, kUnchanged},
        {nullptr, "id", S_FALSE, kUnchanged},
        {nullptr, "Empty", S_OK, ""},
        {nullptr, "Missing", S_FALSE, kUnchanged},
        {&mixed, "Id", S_FALSE, kUnchanged},
        {&text, "Id", E_NOINTERFACE, kUnchanged},  // a text node is no element
    };
    for (const auto& c : cases) {
        std::string value = kUnchanged;
        EXPECT_EQ(parser.GetAttribute(c.element, doc, c.name, value), c.hr) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST(XmlDoc, ListTemplatesResponseWalk)
{
    for (const bool fromFile : {true, false}) {
        CXMLDoc doc;
        Parser parser;
        const std::string path = qbtest::DataPath("xml/list_templates.xml");
        ASSERT_EQ(fromFile ? doc.Load(path) : doc.LoadXml(qbtest::ReadFile(path)), S_OK);
        for (const char* level : {"/s:Envelope/s:Body", "ListTemplatesResponse", "TemplateListQueryResult", "Templates"})
            ASSERT_EQ(parser.SelectNode(level, doc), S_OK) << level;
        ASSERT_EQ(doc.SelectElements("TemplateItem"), S_OK);
        LONG count = -1;
        ASSERT_EQ(doc.GetCount(count), S_OK);
        ASSERT_EQ(count, 3);

        std::vector<std::string> seen;
        for (LONG i = 0; i < count; ++i) {
            ASSERT_EQ(doc.SelectItem(i), S_OK);
            std::string id, name, description = "(none)";
            parser.GetAttribute(nullptr, doc, "Id", id);
            parser.GetAttribute(nullptr, doc, "Name", name);
            parser.GetAttribute(nullptr, doc, "Description", description);
            seen.push_back(id + "|" + name + "|" + description);
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"T-100|Lease & Deposit|Caf\xC3\xA9 lease", "T-200|NDA|(none)",
                                                  "T-300|<Draft>|(none)"}));

        // Past the end, and before the start, the current node stays on the last item.
        EXPECT_EQ(doc.SelectItem(count), S_FALSE);
        EXPECT_EQ(doc.SelectItem(-1), S_FALSE);
        std::string id;
        EXPECT_EQ(parser.GetAttribute(nullptr, doc, "Id", id), S_OK);
        EXPECT_EQ(id, "T-300");
    }
}

TEST(XmlDoc, EnvelopeChecksOnFixtures)
{
    Parser parser;
    CXMLDoc other;
    ASSERT_EQ(other.Load(qbtest::DataPath("xml/other_prefix.xml")), S_OK);
    EXPECT_EQ(parser.SelectNode("/s:Envelope/s:Body", other), S_FALSE);
    EXPECT_EQ(other.CurrentNode(), other.DocumentNode());
    EXPECT_EQ(parser.SelectNode("/soap:Envelope/soap:Body/ListTemplatesResponse", other), S_OK);

    CXMLDoc fault;
    ASSERT_EQ(fault.Load(qbtest::DataPath("xml/soap_fault.xml")), S_OK);
    ASSERT_EQ(parser.SelectNode("/s:Envelope/s:Body", fault), S_OK);
    ASSERT_EQ(parser.SelectNode("s:Fault", fault), S_OK);
    std::string code, reason;
    EXPECT_EQ(parser.GetNodeText("faultcode", fault, code), S_OK);
    EXPECT_EQ(parser.GetNodeText("faultstring", fault, reason), S_OK);
    EXPECT_EQ(code, "s:Client");
    EXPECT_EQ(reason, "Unknown context identifier");

    CXMLDoc submit;
    ASSERT_EQ(submit.Load(qbtest::DataPath("xml/submit_response.xml")), S_OK);
    for (const char* level : {"/s:Envelope/s:Body", "SubmitWithFileResponse", "SubmitWithFileResult"})
        ASSERT_EQ(parser.SelectNode(level, submit), S_OK) << level;
    ASSERT_EQ(submit.SelectElements("DocumentResult"), S_OK);
    ASSERT_EQ(submit.SelectItem(1), S_OK);
    ASSERT_EQ(parser.SelectNode("Exceptions", submit), S_OK);
    ASSERT_EQ(submit.SelectElements("DocumentException"), S_OK);
    LONG count = 0;
    ASSERT_EQ(submit.GetCount(count), S_OK);
    ASSERT_EQ(count, 2);
    std::string first = kUnchanged, second = kUnchanged;
    submit.SelectItem(0);
    EXPECT_EQ(submit.GetText(first), S_OK);
    submit.SelectItem(1);
    EXPECT_EQ(submit.GetText(second), S_FALSE);
    EXPECT_EQ(first, "Expiry date is in the past");
    EXPECT_EQ(second, kUnchanged);
}

TEST(XmlDoc, DocumentsThatDoNotLoad)
{
    const std::string doctype = qbtest::DataPath("xml/doctype.xml");
    const std::string texts[] = {qbtest::ReadFile(doctype), "", "<a>", "<a></b>", "not xml", "<a/><a/>",
                                 "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>"};
    for (const auto& text : texts) {
        CXMLDoc doc;
        EXPECT_EQ(doc.LoadXml(text), S_FALSE) << text;
        EXPECT_FALSE(doc.CurrentNode()) << text;
        LONG count = 0;
        EXPECT_EQ(doc.GetCount(count), E_FAIL) << text;
    }
    CXMLDoc doc;
    EXPECT_EQ(doc.Load(doctype), S_FALSE);
    EXPECT_EQ(doc.Load(qbtest::DataPath("xml/missing.xml")), S_FALSE);
}

TEST(XmlDoc, AFailedLoadKeepsThePreviousDocument)
{
    CXMLDoc doc;
    Parser parser;
    ASSERT_EQ(doc.LoadXml("<r><a>1</a><b/></r>"), S_OK);
    ASSERT_EQ(parser.SelectNode("r", doc), S_OK);
    ASSERT_EQ(doc.SelectElements("*"), S_OK);
    EXPECT_EQ(doc.LoadXml("<r><a>"), S_FALSE);
    LONG count = 0;
    EXPECT_EQ(doc.GetCount(count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(NameOf(doc.CurrentNode()), "r");
    ASSERT_EQ(doc.SelectItem(0), S_OK);
    std::string text;
    EXPECT_EQ(doc.GetText(text), S_OK);
    EXPECT_EQ(text, "1");
}

TEST(XmlDoc, OperationsBeforeALoadOrOnTheDocumentNode)
{
    CXMLDoc empty;
    Parser parser;
    xml::Node node;
    std::string text = kUnchanged;
    LONG count = -1;
    EXPECT_EQ(parser.FindNode("", empty, &node), E_FAIL);
    EXPECT_EQ(parser.FindNode("a", empty, &node), E_FAIL);
    EXPECT_EQ(parser.FindNode("/a", empty, &node), E_FAIL);
    EXPECT_EQ(parser.SelectNode("a", empty), E_FAIL);
    EXPECT_EQ(parser.GetNodeText("a", empty, text), E_FAIL);
    EXPECT_EQ(parser.GetAttribute(nullptr, empty, "a", text), E_FAIL);
    EXPECT_EQ(empty.SelectElements("a"), E_FAIL);
    EXPECT_EQ(empty.GetCount(count), E_FAIL);
    EXPECT_EQ(empty.SelectItem(0), E_FAIL);
    EXPECT_EQ(empty.GetText(text), E_FAIL);
    EXPECT_EQ(text, kUnchanged);
    EXPECT_EQ(count, -1);

    // Right after a load the current node is the document: no element, no text, no parent.
    CXMLDoc doc;
    ASSERT_EQ(doc.LoadXml("<?xml version=\"1.0\"?><!--c--><r>t</r>"), S_OK);
    EXPECT_EQ(doc.CurrentNode().Type(), xml::NodeType::Document);
    EXPECT_EQ(parser.FindNode("", doc, &node), S_OK);
    EXPECT_EQ(node, doc.DocumentNode());
    EXPECT_EQ(parser.FindNode("..", doc, &node), S_FALSE);
    EXPECT_EQ(parser.GetAttribute(nullptr, doc, "a", text), E_NOINTERFACE);
    EXPECT_EQ(doc.SelectElements("r"), E_NOINTERFACE);
    EXPECT_EQ(doc.GetText(text), S_FALSE);
    // The node list holds the document's children: declaration, comment and element.
    EXPECT_EQ(doc.GetCount(count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(doc.SelectItem(2), S_OK);
    EXPECT_EQ(doc.GetText(text), S_OK);
    EXPECT_EQ(text, "t");
}
