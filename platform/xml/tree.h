// What stands behind the public XML handles: the parsed pugixml document, and the one place
// that turns pugixml handles into ours and back.
#pragma once

#include <pugixml.hpp>

#include <memory>
#include <utility>
#include <vector>

#include "qbwin/xml.h"

namespace qbwin::xml::detail {

struct Tree {
    pugi::xml_document doc;
};

using TreePtr = std::shared_ptr<const Tree>;

struct Access {
    static Node MakeNode(const TreePtr& tree, pugi::xml_node node)
    {
        return node ? Node(tree, NodeRef{node.internal_object(), nullptr}) : Node();
    }
    static Node MakeNode(const TreePtr& tree, pugi::xml_attribute attribute)
    {
        return attribute ? Node(tree, NodeRef{nullptr, attribute.internal_object()}) : Node();
    }
    static Node MakeNodeRef(const TreePtr& tree, NodeRef ref) { return Node(tree, ref); }
    static NodeList MakeList(const TreePtr& tree, std::vector<NodeRef> items)
    {
        return NodeList(tree, std::move(items));
    }
    static Document MakeDocument(TreePtr tree) { return Document(std::move(tree)); }

    static const TreePtr& TreeOf(const Node& node) { return node.tree_; }
    static const TreePtr& TreeOf(const Document& document) { return document.tree_; }
    static pugi::xml_node PugiNode(const Node& node) { return pugi::xml_node(node.ref_.node); }
    static pugi::xml_attribute PugiAttribute(const Node& node) { return pugi::xml_attribute(node.ref_.attribute); }
};

inline NodeRef RefOf(pugi::xml_node node)
{
    return NodeRef{node.internal_object(), nullptr};
}

}  // namespace qbwin::xml::detail
