// Arbitrary bytes as a service response: load, then walk it the way the operations do, with
// fixed paths, paths built from the document's own names and one taken from its text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xml/ParseXml.h"
#include "xml/XmlDoc.h"

using namespace qbwin;

namespace {

struct Parser : CParseXML {};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void WalkItems(CXMLDoc& doc, const Parser& parser, std::string_view tag)
{
    if (doc.SelectElements(tag) != S_OK)
        return;
    LONG count = -1;
    Check(doc.GetCount(count) == S_OK && count >= 0);
    for (LONG i = 0; i < count && i < 64; ++i) {
        Check(doc.SelectItem(i) == S_OK && doc.CurrentNode());
        std::string value = "keep";
        if (parser.GetAttribute(nullptr, doc, "Id", value) != S_OK)
            Check(value == "keep");
        doc.GetText(value);
    }
    const xml::Node last = doc.CurrentNode();
    Check(doc.SelectItem(count) == S_FALSE && doc.CurrentNode() == last);
}

void Explore(CXMLDoc& doc, const Parser& parser, std::string_view path)
{
    xml::Node node;
    const HRESULT found = parser.FindNode(path, doc, &node);
    Check(found != S_OK || node);
    std::string text = "keep";
    if (parser.GetNodeText(path, doc, text) != S_OK)
        Check(text == "keep");
    const xml::Node before = doc.CurrentNode();
    if (parser.SelectNode(path, doc) == S_OK)
        Check(doc.CurrentNode() == node);
    else
        Check(doc.CurrentNode() == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CXMLDoc doc;
    Parser parser;
    if (doc.LoadXml(input) != S_OK)
        return 0;

    const xml::Node element = doc.DocumentNode().SelectSingleNode("*").node;
    Check(static_cast<bool>(element));  // a loaded document has its element
    std::string own = "/" + element.Name();
    if (const xml::Node child = element.SelectSingleNode("*").node)
        own += "/" + child.Name();

    // The document element's first attribute doubles as a path, to reach the path syntax
    // with arbitrary bytes.
    const std::string givenPath = element.Attributes().Item(0).Value().value_or("");
    using namespace std::string_view_literals;
    for (const std::string_view path : {"/s:Envelope/s:Body"sv, std::string_view(own), std::string_view(givenPath), ""sv,
                                        ".."sv, "../*"sv, "*/*"sv, "../../x"sv})
        Explore(doc, parser, path);
    WalkItems(doc, parser, "*");
    parser.SelectNode(own, doc);
    WalkItems(doc, parser, element.Name());

    for (const xml::Node& node : {element, doc.CurrentNode()}) {
        const xml::NodeList attributes = node.Attributes();
        for (std::size_t i = 0; i < attributes.Length(); ++i)
            Check(node.Attribute(attributes.Item(i).Name()).has_value());
        Check(!node.Parent() || node.Parent().Type() == xml::NodeType::Element ||
              node.Parent().Type() == xml::NodeType::Document);
    }
    return 0;
}
