// The XML DOM: a read-only document tree parsed from text or from a file, its nodes, element
// attributes, node lists, and single-node selection by a path of qualified names.
//
// Every Node and NodeList shares ownership of its document, so a node stays valid however long
// it outlives the Document it came from; a default-constructed Node is the null node, and every
// call on it is safe (it answers nothing). Names are matched as written, prefix included: no
// namespace is resolved, so "s:Envelope" matches only an element written with the prefix "s",
// and an element in a default namespace is found by its bare name.
//
// Text is UTF-8. Text parsed from memory is taken as UTF-8 bytes whatever its declaration says
// (the system hands responses over as its own narrow text), and bytes that are not UTF-8 come
// back out unchanged. A file is read as the DOM reads it: its byte-order mark or declared
// encoding applies. No DTD is processed: a document with a DOCTYPE does not load.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi {
struct xml_node_struct;
struct xml_attribute_struct;
}  // namespace pugi

namespace qbwin::xml {

// The DOM's node type numbers; None is the null node.
enum class NodeType {
    None = 0,
    Element = 1,
    Attribute = 2,
    Text = 3,
    CData = 4,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
};

struct ParseError {
    std::string reason;
    // In bytes from the start: where the parser stopped, or where a refused node's name or
    // content begins.
    std::size_t offset = 0;
};

class Node;
class NodeList;
struct Selection;

namespace detail {
struct Tree;
struct Access;
struct NodeRef {
    pugi::xml_node_struct* node = nullptr;
    pugi::xml_attribute_struct* attribute = nullptr;
    friend bool operator==(const NodeRef&, const NodeRef&) = default;
};
}  // namespace detail

class Node {
public:
    Node() = default;

    explicit operator bool() const { return ref_.node || ref_.attribute; }
    NodeType Type() const;

    // The DOM's nodeName: the qualified name of an element, attribute or processing
    // instruction; "#text", "#cdata-section", "#comment" or "#document" for the others.
    std::string Name() const;
    // The DOM's nodeValue: the text of a text, CDATA, comment, processing instruction or
    // attribute; nothing for elements and the document.
    std::optional<std::string> Value() const;

    // An attribute, like the document, has no parent.
    Node Parent() const;
    Node FirstChild() const;
    Node LastChild() const;
    Node NextSibling() const;
    Node PreviousSibling() const;
    NodeList ChildNodes() const;

    // An element's attributes as attribute nodes, in the order written; empty for other nodes.
    NodeList Attributes() const;
    // The value of an element's attribute; nothing when it is missing or this is no element.
    std::optional<std::string> Attribute(std::string_view name) const;

    // All descendant elements with that qualified name ("*": every element), in document order.
    NodeList ElementsByTagName(std::string_view name) const;

    // The first node, in document order, reached by a path of steps separated by "/": a
    // qualified name (child elements of that name), "*" (child elements), "." or "..". A
    // leading "/" starts from the document, otherwise from this node; "/" alone is the
    // document. Any other syntax is an error, reported in the result.
    Selection SelectSingleNode(std::string_view path) const;

    friend bool operator==(const Node& a, const Node& b) { return a.ref_ == b.ref_; }

private:
    friend struct detail::Access;
    Node(std::shared_ptr<const detail::Tree> tree, detail::NodeRef ref) : tree_(std::move(tree)), ref_(ref) {}

    std::shared_ptr<const detail::Tree> tree_;
    detail::NodeRef ref_;
};

// A snapshot of nodes; the document cannot change, so it never goes stale.
class NodeList {
public:
    NodeList() = default;

    std::size_t Length() const { return items_.size(); }
    // The null node for an index past the end.
    Node Item(std::size_t index) const;

private:
    friend struct detail::Access;
    NodeList(std::shared_ptr<const detail::Tree> tree, std::vector<detail::NodeRef> items)
        : tree_(std::move(tree)), items_(std::move(items)) {}

    std::shared_ptr<const detail::Tree> tree_;
    std::vector<detail::NodeRef> items_;
};

struct Selection {
    Node node;          // null when nothing matches
    std::string error;  // why the path was not understood; empty when it was

    bool ok() const { return error.empty(); }
};

struct LoadResult;

class Document {
public:
    // Parses the text as UTF-8.
    static LoadResult Parse(std::string_view text);
    // Reads and parses the file at the path.
    static LoadResult LoadFile(const std::string& path);

    // The document node (type Document), parent of the declaration, comments and the element.
    Node Root() const;
    Node DocumentElement() const;

private:
    friend struct detail::Access;
    explicit Document(std::shared_ptr<const detail::Tree> tree) : tree_(std::move(tree)) {}

    std::shared_ptr<const detail::Tree> tree_;
};

struct LoadResult {
    std::optional<Document> document;  // nothing when the load failed
    ParseError error;                  // why, when it failed

    explicit operator bool() const { return document.has_value(); }
};

}  // namespace qbwin::xml
