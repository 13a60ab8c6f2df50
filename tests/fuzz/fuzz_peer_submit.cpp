// Arbitrary request bytes through the streaming Data scanner, cut into two pieces at a place
// the input chooses: the split must not depend on the cut, and whenever the skeleton parses,
// it must hold exactly the Data elements the scanner decoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "peer/data_scanner.h"
#include "tests/peer/memory_sink.h"

namespace {

using peertest::MemorySink;

struct Walker : pugi::xml_tree_walker {
    std::size_t count = 0;
    bool for_each(pugi::xml_node& node) override
    {
        const std::string_view name = node.name();
        const auto colon = name.rfind(':');
        if (node.type() == pugi::node_element && (colon == std::string_view::npos ? name : name.substr(colon + 1)) == "Data")
            ++count;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t cut = bytes[0] % size;
    const std::string_view text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    MemorySink whole, pieces;
    qbpeer::DataScanner a(whole), b(pieces);
    const bool okA = a.Feed(text) && a.Finish();
    const bool okB = b.Feed(text.substr(0, std::min(cut, text.size()))) &&
                     b.Feed(text.substr(std::min(cut, text.size()))) && b.Finish();
    if (okA != okB || (okA && (a.Skeleton() != b.Skeleton() || whole.documents != pieces.documents)))
        __builtin_trap();
    if (!okA)
        return 0;
    pugi::xml_document document;
    if (document.load_buffer(a.Skeleton().data(), a.Skeleton().size(), pugi::parse_default | pugi::parse_doctype)) {
        bool doctype = false;
        for (pugi::xml_node child : document.children())
            doctype = doctype || child.type() == pugi::node_doctype;
        Walker walker;
        document.traverse(walker);
        if (!doctype && walker.count != a.DataCount())
            __builtin_trap();
    }
    return 0;
}
