#include "xml/ExtractXmlElement.h"

namespace {

bool StartsAt(std::string_view text, std::size_t at, std::string_view pattern)
{
    return text.substr(at, pattern.size()) == pattern;
}

bool EndsName(char c)
{
    return c == '\t' || c == '\n' || c == ' ' || c == '/';
}

}  // namespace

bool ExtractXmlElement(std::string_view text, std::string_view tagName, std::string& content,
                       std::size_t* position, std::string* attributes)
{
    const std::string open = "<" + std::string(tagName);
    const std::string close = "</" + std::string(tagName) + ">";
    int depth = 0;
    std::size_t contentStart = 0;
    std::string_view attributeText;

    for (std::size_t i = position ? *position : 0; i < text.size(); ++i) {
        if (StartsAt(text, i, open)) {
            const std::size_t after = i + open.size();
            const char next = after < text.size() ? text[after] : '\0';
            if (next != '>' && !EndsName(next))
                continue;  // a longer name (or a CR): no element of ours starts or ends here
            // The scan goes on after this tag's ">", so the content can never start past its end.
            const std::size_t tagEnd = next == '>' ? after : text.find('>', after);
            if (tagEnd == std::string_view::npos)
                return false;  // no ">" left, so no closing tag either
            const bool empty = tagEnd > after && text[tagEnd - 1] == '/';
            if (depth == 0) {
                attributeText = text.substr(after, tagEnd - after);
                if (empty) {
                    content.clear();
                    if (position)
                        *position = tagEnd;
                    if (attributes)
                        *attributes = attributeText;
                    return true;
                }
                contentStart = tagEnd + 1;
            }
            // A nested empty element of the same name encloses nothing and is not closed.
            if (!empty)
                ++depth;
            i = tagEnd;
            continue;
        }
        // A closing tag outside the element is a stray, not the end of an element.
        if (depth > 0 && StartsAt(text, i, close) && --depth == 0) {
            content = text.substr(contentStart, i - contentStart);
            if (position)
                *position = i + close.size();
            if (attributes)
                *attributes = attributeText;
            return true;
        }
    }
    return false;
}
