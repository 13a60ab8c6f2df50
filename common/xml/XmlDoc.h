// One parsed service response: the document, a node list and a current node. The path
// operations (CParseXML) move the current node; SelectElements fills the node list, which
// GetCount and SelectItem walk. Every operation returns an HRESULT: S_OK, S_FALSE for
// "not found" or "no value", E_FAIL when there is no document, node list or current node,
// E_NOINTERFACE when an element is needed and the node is none (the document, say).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qbwin/errors.h"
#include "qbwin/xml.h"

class CXMLDoc {
public:
    // On success the node list is the document's child nodes and the current node the
    // document; a text that is not well-formed gives S_FALSE and changes nothing.
    qbwin::HRESULT LoadXml(std::string_view text);
    qbwin::HRESULT Load(const std::string& path);

    // The node list becomes the current element's descendants with that qualified name.
    qbwin::HRESULT SelectElements(std::string_view tagName);
    qbwin::HRESULT GetCount(qbwin::LONG& count) const;
    // An index outside the list gives S_FALSE and leaves the current node as it is.
    qbwin::HRESULT SelectItem(qbwin::LONG index);
    qbwin::HRESULT GetText(std::string& text) const;

    // The document node, or the null node before a load.
    qbwin::xml::Node DocumentNode() const;
    const qbwin::xml::Node& CurrentNode() const { return m_pCurNode; }
    void SetCurrentNode(qbwin::xml::Node node) { m_pCurNode = std::move(node); }

private:
    qbwin::HRESULT Adopt(qbwin::xml::LoadResult loaded);

    std::optional<qbwin::xml::Document> m_pDoc;
    std::optional<qbwin::xml::NodeList> m_pNodeList;
    qbwin::xml::Node m_pCurNode;
};

// The text of a node: the value of its first text child (elements, comments, CDATA sections
// and processing instructions before it are passed over). None: S_FALSE, text unchanged.
qbwin::HRESULT GetNodeTextOf(const qbwin::xml::Node& node, std::string& text);
