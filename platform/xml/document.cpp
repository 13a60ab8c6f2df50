#include <cstring>
#include <string>

#include "tree.h"

namespace qbwin::xml {

namespace {

using detail::Access;
using detail::Tree;

// Comments, processing instructions and the declaration are kept, as the DOM keeps them; the
// DOCTYPE is parsed only so that it can be refused. Fragment mode keeps text outside the
// element, which the checks below then refuse.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                   pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment;

std::size_t OffsetOf(pugi::xml_node node)
{
    const std::ptrdiff_t offset = node.offset_debug();
    return offset < 0 ? 0 : static_cast<std::size_t>(offset);
}

// pugixml accepts more than a well-formed document; the DOM does not. What it lets through and
// we can see in the tree is refused here: a DTD, text outside the element, a declaration after
// the start, and any number of elements but one.
std::optional<ParseError> CheckTopLevel(const pugi::xml_document& doc)
{
    int elements = 0;
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
        case pugi::node_doctype:
            return ParseError{"DTD is prohibited", OffsetOf(child)};
        case pugi::node_pcdata:
        case pugi::node_cdata:
            return ParseError{"Text is not allowed outside the document element", OffsetOf(child)};
        case pugi::node_declaration:
            if (child != doc.first_child())
                return ParseError{"The XML declaration must come first", OffsetOf(child)};
            break;
        case pugi::node_element:
            if (++elements > 1)
                return ParseError{"Only one top level element is allowed", OffsetOf(child)};
            break;
        default:
            break;
        }
    }
    if (elements == 0)
        return ParseError{"No document element found", 0};
    return std::nullopt;
}

LoadResult Finish(const std::shared_ptr<Tree>& tree, const pugi::xml_parse_result& parsed)
{
    if (!parsed)
        return {std::nullopt, {parsed.description(), static_cast<std::size_t>(parsed.offset)}};
    if (auto error = CheckTopLevel(tree->doc))
        return {std::nullopt, std::move(*error)};
    return {Access::MakeDocument(tree), {}};
}

}  // namespace

LoadResult Document::Parse(std::string_view text)
{
    // pugixml would end the text at a NUL and report the rest as missing; say what it is.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        return {std::nullopt, {"Invalid character (NUL)", nul}};
    auto tree = std::make_shared<Tree>();
    return Finish(tree, tree->doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8));
}

LoadResult Document::LoadFile(const std::string& path)
{
    auto tree = std::make_shared<Tree>();
    return Finish(tree, tree->doc.load_file(path.c_str(), kParseOptions, pugi::encoding_auto));
}

Node Document::Root() const
{
    return Access::MakeNode(tree_, static_cast<pugi::xml_node>(tree_->doc));
}

Node Document::DocumentElement() const
{
    return Access::MakeNode(tree_, tree_->doc.document_element());
}

}  // namespace qbwin::xml
