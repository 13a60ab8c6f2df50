// Single-node selection by a path of qualified names. The language is deliberately small (the
// system's paths are plain element names): steps evaluate breadth-first over a set of nodes
// at one depth, so any path costs at most one pass over the document per step.
#include <algorithm>
#include <string>
#include <vector>

#include "tree.h"

namespace qbwin::xml {

namespace {

using detail::Access;

bool IsNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsName(std::string_view step)
{
    if (step.empty() || !IsNameStart(static_cast<unsigned char>(step.front())))
        return false;
    for (const char c : step) {
        if (!IsNameChar(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::string SyntaxError(std::string_view path, std::size_t offset)
{
    return "Unsupported path syntax at offset " + std::to_string(offset) + " in \"" + std::string(path) + "\"";
}

// Nodes of the set all sit at one depth and in document order, so their parents come out in
// document order too, and a duplicate can only follow its twin.
std::vector<pugi::xml_node> Parents(const std::vector<pugi::xml_node>& nodes)
{
    std::vector<pugi::xml_node> parents;
    for (const pugi::xml_node node : nodes) {
        const pugi::xml_node parent = node.parent();
        if (parent && (parents.empty() || parents.back() != parent))
            parents.push_back(parent);
    }
    return parents;
}

std::vector<pugi::xml_node> ChildElements(const std::vector<pugi::xml_node>& nodes, std::string_view name)
{
    const bool any = name == "*";
    std::vector<pugi::xml_node> children;
    for (const pugi::xml_node node : nodes) {
        for (const pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_element && (any || name == child.name()))
                children.push_back(child);
        }
    }
    return children;
}

}  // namespace

Selection Node::SelectSingleNode(std::string_view path) const
{
    if (path.empty())
        return {Node(), SyntaxError(path, 0)};
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> steps;
    for (std::size_t start = absolute ? 1 : 0; start <= path.size();) {
        if (absolute && start == path.size() && steps.empty())
            break;  // "/" alone
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view step = path.substr(start, slash - start);
        if (step != "." && step != ".." && step != "*" && !IsName(step))
            return {Node(), SyntaxError(path, start)};
        steps.push_back(step);
        start = slash + 1;
    }
    if (!tree_)
        return {};
    if (ref_.attribute && !absolute) {
        // An attribute has neither children nor a parent; only "." stays on it.
        const bool self = std::all_of(steps.begin(), steps.end(), [](std::string_view s) { return s == "."; });
        return {self ? *this : Node(), {}};
    }

    std::vector<pugi::xml_node> nodes{absolute ? static_cast<pugi::xml_node>(tree_->doc) : pugi::xml_node(ref_.node)};
    for (const std::string_view step : steps) {
        if (step == "..")
            nodes = Parents(nodes);
        else if (step != ".")
            nodes = ChildElements(nodes, step);
        if (nodes.empty())
            return {};
    }
    return {Access::MakeNode(tree_, nodes.front()), {}};
}

}  // namespace qbwin::xml
