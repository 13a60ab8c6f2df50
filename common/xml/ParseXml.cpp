#include "xml/ParseXml.h"

#include <utility>

#include "xml/XmlDoc.h"

using namespace qbwin;

namespace {

xml::Node StartNode(std::string_view path, const CXMLDoc& doc)
{
    return !path.empty() && path.front() == '/' ? doc.DocumentNode() : doc.CurrentNode();
}

// The first node at the path from the start node, as the DOM's single-node selection gives it.
HRESULT Select(const xml::Node& start, std::string_view path, xml::Node& found)
{
    xml::Selection selection = start.SelectSingleNode(path);
    if (!selection.ok())
        return E_INVALIDARG;
    if (!selection.node)
        return S_FALSE;
    found = std::move(selection.node);
    return S_OK;
}

}  // namespace

HRESULT CParseXML::FindNode(std::string_view path, const CXMLDoc& doc, xml::Node* node) const
{
    if (!node)
        return E_INVALIDARG;
    *node = xml::Node();
    if (path.empty()) {
        // Before a load there is neither a current node nor a document to give.
        *node = doc.CurrentNode() ? doc.CurrentNode() : doc.DocumentNode();
        return *node ? S_OK : E_FAIL;
    }
    xml::Node start = StartNode(path, doc);
    if (!start)
        return E_FAIL;
    if (path == "..") {
        *node = start.Parent();
        return *node ? S_OK : S_FALSE;
    }
    while (path.starts_with("../")) {
        start = start.Parent();
        if (!start)
            return S_FALSE;  // above the document: nothing there
        path.remove_prefix(3);
    }
    return Select(start, path, *node);
}

HRESULT CParseXML::SelectNode(std::string_view path, CXMLDoc& doc) const
{
    xml::Node node;
    const HRESULT hr = FindNode(path, doc, &node);
    if (hr == S_OK && node && doc.DocumentNode())
        doc.SetCurrentNode(std::move(node));
    return hr;
}

HRESULT CParseXML::GetNodeText(std::string_view path, const CXMLDoc& doc, std::string& text) const
{
    if (path.empty())
        return E_INVALIDARG;
    const xml::Node start = StartNode(path, doc);
    if (!start)
        return E_FAIL;
    xml::Node node;
    const HRESULT hr = Select(start, path, node);
    if (hr != S_OK)
        return hr;
    return GetNodeTextOf(node, text);
}

HRESULT CParseXML::GetAttribute(const xml::Node* element, const CXMLDoc& doc, std::string_view name,
                                std::string& text) const
{
    const xml::Node& node = element ? *element : doc.CurrentNode();
    if (!node)
        return E_FAIL;
    if (node.Type() != xml::NodeType::Element)
        return E_NOINTERFACE;
    const auto value = node.Attribute(name);
    if (!value)
        return S_FALSE;
    text = *value;
    return S_OK;
}
