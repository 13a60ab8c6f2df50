#include <string>

#include "tree.h"

namespace qbwin::xml {

namespace {

using detail::Access;
using detail::NodeRef;
using detail::RefOf;

// The declaration is a processing instruction named "xml" in the DOM, its pseudo-attributes
// its value.
std::string DeclarationText(pugi::xml_node declaration)
{
    std::string text;
    for (pugi::xml_attribute attribute : declaration.attributes()) {
        if (!text.empty())
            text += ' ';
        text += attribute.name();
        text += "=\"";
        text += attribute.value();
        text += '"';
    }
    return text;
}

// Preorder walk below the root without recursion: documents may nest deeper than the stack.
template <class Visit>
void ForEachDescendant(pugi::xml_node root, Visit visit)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        visit(node);
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        node = node == root ? pugi::xml_node() : node.next_sibling();
    }
}

}  // namespace

NodeType Node::Type() const
{
    if (ref_.attribute)
        return NodeType::Attribute;
    switch (pugi::xml_node(ref_.node).type()) {
    case pugi::node_element: return NodeType::Element;
    case pugi::node_pcdata: return NodeType::Text;
    case pugi::node_cdata: return NodeType::CData;
    case pugi::node_pi:
    case pugi::node_declaration: return NodeType::ProcessingInstruction;
    case pugi::node_comment: return NodeType::Comment;
    case pugi::node_document: return NodeType::Document;
    default: return NodeType::None;
    }
}

std::string Node::Name() const
{
    if (ref_.attribute)
        return pugi::xml_attribute(ref_.attribute).name();
    switch (Type()) {
    case NodeType::Text: return "#text";
    case NodeType::CData: return "#cdata-section";
    case NodeType::Comment: return "#comment";
    case NodeType::Document: return "#document";
    case NodeType::None: return "";
    default: return pugi::xml_node(ref_.node).name();
    }
}

std::optional<std::string> Node::Value() const
{
    if (ref_.attribute)
        return pugi::xml_attribute(ref_.attribute).value();
    const pugi::xml_node node(ref_.node);
    switch (node.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi: return std::string(node.value());
    case pugi::node_declaration: return DeclarationText(node);
    default: return std::nullopt;
    }
}

Node Node::Parent() const
{
    return Access::MakeNode(tree_, pugi::xml_node(ref_.node).parent());
}

Node Node::FirstChild() const
{
    return Access::MakeNode(tree_, pugi::xml_node(ref_.node).first_child());
}

Node Node::LastChild() const
{
    return Access::MakeNode(tree_, pugi::xml_node(ref_.node).last_child());
}

Node Node::NextSibling() const
{
    return Access::MakeNode(tree_, pugi::xml_node(ref_.node).next_sibling());
}

Node Node::PreviousSibling() const
{
    return Access::MakeNode(tree_, pugi::xml_node(ref_.node).previous_sibling());
}

NodeList Node::ChildNodes() const
{
    std::vector<NodeRef> items;
    for (pugi::xml_node child : pugi::xml_node(ref_.node).children())
        items.push_back(RefOf(child));
    return Access::MakeList(tree_, std::move(items));
}

NodeList Node::Attributes() const
{
    std::vector<NodeRef> items;
    const pugi::xml_node node(ref_.node);
    if (node.type() == pugi::node_element) {
        for (pugi::xml_attribute attribute : node.attributes())
            items.push_back(NodeRef{nullptr, attribute.internal_object()});
    }
    return Access::MakeList(tree_, std::move(items));
}

std::optional<std::string> Node::Attribute(std::string_view name) const
{
    const pugi::xml_node node(ref_.node);
    if (node.type() != pugi::node_element)
        return std::nullopt;
    for (pugi::xml_attribute attribute : node.attributes()) {
        if (name == attribute.name())
            return std::string(attribute.value());
    }
    return std::nullopt;
}

NodeList Node::ElementsByTagName(std::string_view name) const
{
    std::vector<NodeRef> items;
    const bool any = name == "*";
    ForEachDescendant(pugi::xml_node(ref_.node), [&](pugi::xml_node node) {
        if (node.type() == pugi::node_element && (any || name == node.name()))
            items.push_back(RefOf(node));
    });
    return Access::MakeList(tree_, std::move(items));
}

Node NodeList::Item(std::size_t index) const
{
    return index < items_.size() ? Access::MakeNodeRef(tree_, items_[index]) : Node();
}

}  // namespace qbwin::xml
