#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qbwin/xml.h"
#include "support/fresh_profile.h"

using namespace qbwin::xml;

namespace {

Document Parsed(const std::string& text)
{
    LoadResult loaded = Document::Parse(text);
    if (!loaded)
        ADD_FAILURE() << "did not load: " << loaded.error.reason << " at " << loaded.error.offset;
    return loaded ? *loaded.document : *Document::Parse("<empty/>").document;
}

std::vector<std::string> Names(const NodeList& list)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.Length(); ++i)
        names.push_back(list.Item(i).Name() + (list.Item(i).Attribute("n") ? "#" + *list.Item(i).Attribute("n") : ""));
    return names;
}

}  // namespace

TEST(XmlLoad, MalformedAndRefusedDocumentsReportReasonAndOffset)
{
    struct Case { std::string text; std::size_t offset; } cases[] = {
        {"", 0},
        {"   ", 0},
        {"<a>", 2},
        {"<a><b></a>", 8},
        {"<a x=1/>", 5},
        {"<1a/>", 1},
        {"<a/><b/>", 5},                                       // a second element
        {"text<a/>", 0},                                       // text outside the element
        {"<a/>tail", 4},
        {"<a/><?xml version=\"1.0\"?>", 6},                    // a late declaration
        {"<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", 10}, // no DTD, ever
        {"<!ENTITY x 'y'><a/>", 2},
        {std::string("<a>x\0y</a>", 10), 4},                   // NUL is no XML character
    };
    for (const auto& c : cases) {
        const LoadResult loaded = Document::Parse(c.text);
        EXPECT_FALSE(loaded) << c.text;
        EXPECT_FALSE(loaded.error.reason.empty()) << c.text;
        EXPECT_EQ(loaded.error.offset, c.offset) << c.text << ": " << loaded.error.reason;
    }
}

TEST(XmlLoad, FilesLoadWithTheirOwnEncodingAndRefuseDtds)
{
    const LoadResult latin1 = Document::LoadFile(qbtest::DataPath("xml/latin1_declared.xml"));
    ASSERT_TRUE(latin1) << latin1.error.reason;
    EXPECT_EQ(latin1.document->DocumentElement().FirstChild().FirstChild().Value(), "Caf\xC3\xA9");

    const LoadResult doctype = Document::LoadFile(qbtest::DataPath("xml/doctype.xml"));
    EXPECT_FALSE(doctype);
    EXPECT_EQ(doctype.error.offset, 32u) << doctype.error.reason;

    const LoadResult missing = Document::LoadFile(qbtest::DataPath("xml/no such file.xml"));
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.error.reason.empty());
}

TEST(XmlLoad, TextFromMemoryIsTakenAsItsBytes)
{
    // The declaration does not apply to text from memory; whatever bytes it holds come back.
    const Document latin = Parsed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\">\xC3\xA9\xFF</a>");
    EXPECT_EQ(latin.DocumentElement().FirstChild().Value(), "\xC3\xA9\xFF");
    EXPECT_EQ(latin.DocumentElement().Attribute("b"), "\xE9");

    // References decode to UTF-8; a UTF-8 byte-order mark is no content.
    const Document refs = Parsed("\xEF\xBB\xBF<a>&amp;&lt;&gt;&quot;&apos;&#233;&#x20AC;</a>");
    EXPECT_EQ(refs.DocumentElement().FirstChild().Value(), "&<>\"'\xC3\xA9\xE2\x82\xAC");
}

TEST(XmlNode, TypesNamesAndValuesFollowTheDom)
{
    const Document doc = Parsed("<?xml version=\"1.0\" encoding=\"utf-8\"?><!--c--><?app run?>"
                                "<r a=\"1\">t<![CDATA[<x>]]></r>");
    struct Case { Node node; NodeType type; std::string name; std::optional<std::string> value; };
    const Node root = doc.Root();
    const Node r = doc.DocumentElement();
    const Case cases[] = {
        {root, NodeType::Document, "#document", std::nullopt},
        {root.FirstChild(), NodeType::ProcessingInstruction, "xml", "version=\"1.0\" encoding=\"utf-8\""},
        {root.FirstChild().NextSibling(), NodeType::Comment, "#comment", "c"},
        {root.FirstChild().NextSibling().NextSibling(), NodeType::ProcessingInstruction, "app", "run"},
        {r, NodeType::Element, "r", std::nullopt},
        {r.Attributes().Item(0), NodeType::Attribute, "a", "1"},
        {r.FirstChild(), NodeType::Text, "#text", "t"},
        {r.LastChild(), NodeType::CData, "#cdata-section", "<x>"},
        {Node(), NodeType::None, "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.node.Type(), c.type) << c.name;
        EXPECT_EQ(c.node.Name(), c.name);
        EXPECT_EQ(c.node.Value(), c.value) << c.name;
    }
    EXPECT_EQ(static_cast<int>(NodeType::Document), 9);
    EXPECT_EQ(static_cast<int>(NodeType::CData), 4);
}

TEST(XmlNode, WalksUpDownAndAcross)
{
    const Document doc = Parsed("<r><a/><b><c/></b>tail</r>");
    const Node r = doc.DocumentElement();
    EXPECT_EQ(r.Parent(), doc.Root());
    EXPECT_FALSE(doc.Root().Parent());
    EXPECT_EQ(Names(r.ChildNodes()), (std::vector<std::string>{"a", "b", "#text"}));
    const Node b = r.FirstChild().NextSibling();
    EXPECT_EQ(b.FirstChild().Name(), "c");
    EXPECT_EQ(b.FirstChild().Parent(), b);
    EXPECT_EQ(b.PreviousSibling(), r.FirstChild());
    EXPECT_FALSE(r.LastChild().NextSibling());
    EXPECT_FALSE(r.FirstChild().PreviousSibling());

    // The null node answers everything with nothing.
    const Node none;
    EXPECT_FALSE(none.Parent() || none.FirstChild() || none.NextSibling());
    EXPECT_EQ(none.ChildNodes().Length(), 0u);
    EXPECT_FALSE(none.Attribute("a"));
    EXPECT_TRUE(none.SelectSingleNode("a").ok());
    EXPECT_FALSE(none.SelectSingleNode("/a").node);
}

TEST(XmlNode, AttributesAreAnElementsOwn)
{
    const Document doc = Parsed("<s:r xmlns:s=\"urn:s\" s:id=\"7\" id=\"8\" empty=\"\" ws=\"a&#9;b\nc\"><?p x=\"1\"?></s:r>");
    const Node r = doc.DocumentElement();
    EXPECT_EQ(Names(r.Attributes()), (std::vector<std::string>{"xmlns:s", "s:id", "id", "empty", "ws"}));
    EXPECT_EQ(r.Attribute("s:id"), "7");
    EXPECT_EQ(r.Attribute("id"), "8");
    EXPECT_EQ(r.Attribute("empty"), "");
    EXPECT_EQ(r.Attribute("ws"), "a\tb c");  // a literal newline is normalised, a reference kept
    EXPECT_FALSE(r.Attribute("ID"));
    EXPECT_FALSE(r.Attribute("missing"));
    EXPECT_FALSE(r.Attributes().Item(0).Parent());
    EXPECT_FALSE(r.Attributes().Item(5));
    // Only elements have attributes.
    EXPECT_FALSE(r.FirstChild().Attribute("x"));
    EXPECT_EQ(r.FirstChild().Attributes().Length(), 0u);
    EXPECT_FALSE(doc.Root().Attribute("id"));
}

TEST(XmlNode, ElementsByTagNameListsDescendantsInDocumentOrder)
{
    const Document doc = Parsed("<r><i n=\"1\"><i n=\"2\"/></i><x><i n=\"3\"/><p:i n=\"4\"/></x><i n=\"5\"/></r>");
    const Node r = doc.DocumentElement();
    EXPECT_EQ(Names(r.ElementsByTagName("i")), (std::vector<std::string>{"i#1", "i#2", "i#3", "i#5"}));
    EXPECT_EQ(Names(r.ElementsByTagName("p:i")), (std::vector<std::string>{"p:i#4"}));
    EXPECT_EQ(r.ElementsByTagName("*").Length(), 6u);
    EXPECT_EQ(doc.Root().ElementsByTagName("r").Length(), 1u);  // descendants of the document
    EXPECT_EQ(r.ElementsByTagName("r").Length(), 0u);           // not the element itself
    EXPECT_EQ(r.FirstChild().ElementsByTagName("i").Length(), 1u);
}

TEST(XmlNode, SelectSingleNodeByPath)
{
    const Document doc = Parsed(
        "<s:Envelope xmlns:s=\"urn:env\"><s:Body>"
        "<R xmlns=\"urn:svc\"><Item n=\"1\"/><Item n=\"2\"><Sub/></Item></R>"
        "</s:Body></s:Envelope>");
    const Node body = doc.DocumentElement().FirstChild();
    const Node item2 = body.FirstChild().LastChild();
    struct Case { Node from; std::string path; std::string found; } cases[] = {
        {doc.Root(), "/s:Envelope/s:Body", "s:Body"},
        {doc.Root(), "s:Envelope", "s:Envelope"},
        {doc.Root(), "/Envelope", ""},             // prefix is part of the name
        {doc.Root(), "/S:Envelope", ""},           // and the case
        {doc.Root(), "/", "#document"},
        {body, "R", "R"},                          // default namespace: bare name
        {body, "R/Item", "Item#1"},                // first in document order
        {body, "R/Item/Sub", "Sub"},               // the second Item is the one with a Sub
        {body, "*/*", "Item#1"},
        {body, ".", "s:Body"},
        {body, "..", "s:Envelope"},
        {body, "../..", "#document"},
        {body, "../../..", ""},
        {item2, "../Item", "Item#1"},
        {item2, "/s:Envelope/s:Body/R/./Item/../Item/Sub", "Sub"},
        {body, "Missing", ""},
    };
    for (const auto& c : cases) {
        const Selection selection = c.from.SelectSingleNode(c.path);
        EXPECT_TRUE(selection.ok()) << c.path << ": " << selection.error;
        const Node& n = selection.node;
        EXPECT_EQ(n ? n.Name() + (n.Attribute("n") ? "#" + *n.Attribute("n") : "") : "", c.found) << c.path;
    }
}

TEST(XmlNode, UnsupportedPathSyntaxIsAnErrorNotAMatch)
{
    const Document doc = Parsed("<a><b c=\"1\"/></a>");
    const std::string paths[] = {"", "//b", "a//b", "a/", "b[1]", "@c", "b/@c", "text()", "a | b",
                                 " a", "a/b/", "1b", "-b", "...", "b=1"};
    for (const auto& path : paths) {
        const Selection selection = doc.DocumentElement().SelectSingleNode(path);
        EXPECT_FALSE(selection.ok()) << path;
        EXPECT_FALSE(selection.node) << path;
    }
}

TEST(XmlNode, NodesKeepTheirDocumentAlive)
{
    Node item;
    NodeList list;
    {
        const Document doc = Parsed("<r><i>one</i><i>two</i></r>");
        item = doc.DocumentElement().FirstChild();
        list = doc.DocumentElement().ElementsByTagName("i");
    }
    EXPECT_EQ(item.FirstChild().Value(), "one");
    EXPECT_EQ(item.Parent().Name(), "r");
    EXPECT_EQ(list.Item(1).FirstChild().Value(), "two");
    EXPECT_EQ(item.SelectSingleNode("/r/i").node, item);
}

TEST(XmlNode, DeepNestingNeedsNoDeepStack)
{
    const int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    const Document doc = Parsed(text);
    EXPECT_EQ(doc.Root().ElementsByTagName("e").Length(), static_cast<std::size_t>(depth));
    EXPECT_TRUE(doc.DocumentElement().SelectSingleNode("e/e/e/../..").node);
}
