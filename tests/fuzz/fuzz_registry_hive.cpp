// Arbitrary bytes as a hive file: parsing never crashes, and whatever parses is written
// back in a form that parses to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "registry/hive_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qbwin::registry;
    HiveModel model;
    if (!ParseHive(std::string_view(reinterpret_cast<const char*>(data), size), model))
        return 0;
    const std::string text = SerializeHive(model);
    HiveModel again;
    if (!ParseHive(text, again) || !(again == model) || SerializeHive(again) != text)
        std::abort();
    return 0;
}
