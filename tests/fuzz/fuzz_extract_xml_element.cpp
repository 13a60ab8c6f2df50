// The gateway reply scanner on arbitrary bytes: the first byte gives the tag's length, the
// tag follows, the rest is the reply. Checks that the optional outputs change nothing, that
// outputs stay put on failure and that a scanning caller always moves forward within the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xml/ExtractXmlElement.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t tagLength = std::min<std::size_t>(data[0] % 16, input.size());
    const std::string_view tag = input.substr(0, tagLength);
    const std::string_view text = input.substr(tagLength);

    std::string plain = "keep";
    const bool found = ExtractXmlElement(text, tag, plain);
    Check(found || plain == "keep");
    Check(!found || text.find(plain) != std::string_view::npos);

    std::size_t position = 0;
    std::string content = "keep";
    std::string attributes = "keep";
    for (int round = 0;; ++round) {
        const std::size_t before = position;
        const bool more = ExtractXmlElement(text, tag, content, &position, &attributes);
        if (round == 0)
            Check(more == found && (!found || content == plain));
        if (!more) {
            Check(position == before);
            break;
        }
        Check(position > before && position <= text.size());
        Check(text.substr(before).find(content) != std::string_view::npos);
        Check(text.substr(before).find(attributes) != std::string_view::npos);
    }
    return 0;
}
