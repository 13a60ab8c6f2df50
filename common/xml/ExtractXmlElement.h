// Finds one element in a text without parsing it: a byte scan, case-sensitive, used on
// gateway plug-ins' replies, which need not be well-formed documents.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The content of the first element named tagName at or after *position (0 when position is
// null). The name must be followed by ">", "/", a space, TAB or LF to count; same-name
// elements inside it are counted so that they do not end it early. On success *position
// becomes the offset just past the closing tag (for an empty element "<name/>": the offset
// of its ">"), and *attributes the text between the name and the ">" of the opening tag.
// When no whole element is found the result is false and the outputs are unchanged.
bool ExtractXmlElement(std::string_view text, std::string_view tagName, std::string& content,
                       std::size_t* position = nullptr, std::string* attributes = nullptr);
