#include "xml/XmlDoc.h"

#include <utility>

using namespace qbwin;

HRESULT CXMLDoc::LoadXml(std::string_view text)
{
    return Adopt(xml::Document::Parse(text));
}

HRESULT CXMLDoc::Load(const std::string& path)
{
    return Adopt(xml::Document::LoadFile(path));
}

// A failed load keeps the previous document with its list and current node, so that the
// current node always belongs to the document held.
HRESULT CXMLDoc::Adopt(xml::LoadResult loaded)
{
    if (!loaded)
        return S_FALSE;
    m_pDoc = std::move(loaded.document);
    m_pCurNode = m_pDoc->Root();
    m_pNodeList = m_pCurNode.ChildNodes();
    return S_OK;
}

HRESULT CXMLDoc::SelectElements(std::string_view tagName)
{
    if (!m_pCurNode)
        return E_FAIL;
    if (m_pCurNode.Type() != xml::NodeType::Element)
        return E_NOINTERFACE;
    m_pNodeList = m_pCurNode.ElementsByTagName(tagName);
    return S_OK;
}

HRESULT CXMLDoc::GetCount(LONG& count) const
{
    if (!m_pNodeList)
        return E_FAIL;
    count = static_cast<LONG>(m_pNodeList->Length());
    return S_OK;
}

HRESULT CXMLDoc::SelectItem(LONG index)
{
    if (!m_pNodeList)
        return E_FAIL;
    if (index < 0)
        return S_FALSE;
    xml::Node item = m_pNodeList->Item(static_cast<std::size_t>(index));
    if (!item)
        return S_FALSE;
    m_pCurNode = std::move(item);
    return S_OK;
}

HRESULT CXMLDoc::GetText(std::string& text) const
{
    if (!m_pCurNode)
        return E_FAIL;
    return GetNodeTextOf(m_pCurNode, text);
}

xml::Node CXMLDoc::DocumentNode() const
{
    return m_pDoc ? m_pDoc->Root() : xml::Node();
}

HRESULT GetNodeTextOf(const xml::Node& node, std::string& text)
{
    for (xml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() == xml::NodeType::Text) {
            text = child.Value().value_or("");
            return S_OK;
        }
    }
    return S_FALSE;
}
