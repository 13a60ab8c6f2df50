// GUID text form: parse and format.
#include "qbwin/guid.h"

#include "qbwin/text.h"

namespace qbwin {

namespace {

constexpr std::size_t kGuidChars = 38;

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`; false at the first character that is not one.
bool ReadHex(std::u16string_view text, std::size_t pos, std::size_t digits, std::uint32_t& out)
{
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int v = HexValue(text[pos + i]);
        if (v < 0)
            return false;
        out = (out << 4) | static_cast<std::uint32_t>(v);
    }
    return true;
}

}  // namespace

std::optional<GUID> ParseGuid(std::u16string_view text)
{
    if (text.size() != kGuidChars || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' ||
        text[14] != u'-' || text[19] != u'-' || text[24] != u'-')
        return std::nullopt;
    GUID guid;
    std::uint32_t v = 0;
    if (!ReadHex(text, 1, 8, guid.Data1))
        return std::nullopt;
    if (!ReadHex(text, 10, 4, v))
        return std::nullopt;
    guid.Data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(text, 15, 4, v))
        return std::nullopt;
    guid.Data3 = static_cast<std::uint16_t>(v);
    // Data4: two bytes before the last dash, six after it.
    static constexpr std::size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePos[i], 2, v))
            return std::nullopt;
        guid.Data4[i] = static_cast<std::uint8_t>(v);
    }
    return guid;
}

std::optional<GUID> ParseGuid(std::string_view text)
{
    // A GUID is pure ASCII, so a length check first keeps the conversion cheap.
    if (text.size() != kGuidChars)
        return std::nullopt;
    return ParseGuid(std::u16string_view(text::Utf8ToUtf16(text)));
}

std::string FormatGuid(REFGUID g)
{
    return text::Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                        g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                        g.Data4[7]);
}

std::u16string FormatGuidUtf16(REFGUID guid)
{
    return text::Utf8ToUtf16(FormatGuid(guid));
}

}  // namespace qbwin
