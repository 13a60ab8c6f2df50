// The messaging interfaces' identifiers: {000203xx-0000-0000-C000-000000000046}.
#include "qbwin/mapi.h"

namespace qbwin {

namespace {

constexpr IID MapiIid(std::uint32_t data1) { return {data1, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }

}  // namespace

const IID IID_IMAPISession = MapiIid(0x00020300);
const IID IID_IMAPITable = MapiIid(0x00020301);
const IID IID_IMAPIProp = MapiIid(0x00020303);
const IID IID_IAddrBook = MapiIid(0x00020309);
const IID IID_IMailUser = MapiIid(0x0002030A);
const IID IID_IMAPIContainer = MapiIid(0x0002030B);
const IID IID_IABContainer = MapiIid(0x0002030D);

}  // namespace qbwin
