#include "service/EscapeXmlText.h"

#include <cstdint>

#include "qbwin/text.h"

namespace {

bool KeptAsItIs(char32_t c)
{
    return c == '\n' || c == '\r' || c == ' ' || c == '.' || c == ';' || (c >= '0' && c <= '9') ||
           (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// XML 1.0 allows TAB, LF and CR below the space, and neither U+FFFE nor U+FFFF (decoding
// never yields a surrogate).
bool ForbiddenInXml(char32_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

// Calls write with each character of the text that XML allows, in order.
template <class Write>
void ForEachXmlCharacter(std::string_view text, Write write)
{
    for (const char32_t c : qbwin::text::Utf8ToUtf32(text))
        if (!ForbiddenInXml(c))
            write(c);
}

std::string NumericReference(char32_t c)
{
    return "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
}

void AppendEscaped(std::string& out, char32_t c)
{
    switch (c) {
    case '"': out += "&quot;"; return;
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '\'':
    case 0x2018:  // the typographic single quotes
    case 0x2019: out += "&#39;"; return;
    default: out += NumericReference(c); return;
    }
}

}  // namespace

void EscapeXmlText(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    ForEachXmlCharacter(text, [&out](char32_t c) {
        if (KeptAsItIs(c))
            out += static_cast<char>(c);
        else
            AppendEscaped(out, c);
    });
    text = std::move(out);
}

std::string EscapeXmlAttribute(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    ForEachXmlCharacter(text, [&out](char32_t c) {
        switch (c) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        case '"': out += "&quot;"; return;
        case '\t':
        case '\n':
        case '\r': out += NumericReference(c); return;
        default: qbwin::text::AppendUtf8(out, c); return;
        }
    });
    return out;
}
