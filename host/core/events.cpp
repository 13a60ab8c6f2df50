#include "host/core/events.h"

namespace qbhost {

namespace {

// The client's and the suite's interfaces share one family of identifiers.
constexpr qbwin::IID Family(std::uint32_t first) { return {first, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }

}  // namespace

const qbwin::IID IID_ApplicationEvents = Family(0x0006304E);
const qbwin::IID IID_ExplorerEvents = Family(0x0006304F);
const qbwin::IID IID_InspectorsEvents = Family(0x00063079);
const qbwin::IID IID_ItemEvents = Family(0x0006302B);
const qbwin::IID IID_PropertyPages = Family(0x00063080);
const qbwin::IID IID_CommandBarButtonEvents = Family(0x000C0351);
const qbwin::IID IID_WordApplicationEvents2 = Family(0x000209FE);

}  // namespace qbhost
