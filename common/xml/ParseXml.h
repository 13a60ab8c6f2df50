// The path operations on a CXMLDoc, mixed into every service operation. A path is a list of
// qualified names as written in the response ("s:Envelope/s:Body"); one that begins with "/"
// starts at the document, any other at the document's current node.
#pragma once

#include <string>
#include <string_view>

#include "qbwin/errors.h"
#include "qbwin/xml.h"

class CXMLDoc;

class CParseXML {
public:
    // The node at the path; the current node stays. An empty path gives the current node,
    // ".." its parent, and each leading "../" moves the start up one level. S_FALSE when
    // nothing is found; E_INVALIDARG without an out node or for a path not understood.
    qbwin::HRESULT FindNode(std::string_view path, const CXMLDoc& doc, qbwin::xml::Node* node) const;

    // FindNode, and a node found becomes the current node.
    qbwin::HRESULT SelectNode(std::string_view path, CXMLDoc& doc) const;

    // The text of the node at the path; S_FALSE (text unchanged) when there is no such node
    // or it has no text.
    qbwin::HRESULT GetNodeText(std::string_view path, const CXMLDoc& doc, std::string& text) const;

    // An attribute of the element, or of the current node when element is null. A missing
    // attribute gives S_FALSE and leaves the text as it was, so callers keep their defaults;
    // a node that is no element gives E_NOINTERFACE.
    qbwin::HRESULT GetAttribute(const qbwin::xml::Node* element, const CXMLDoc& doc, std::string_view name,
                                std::string& text) const;

protected:
    CParseXML() = default;
    ~CParseXML() = default;
};
