// Escaping of the texts that go into the attributes of a request. Both walk the text as UTF-8
// code points: a byte that is not part of a UTF-8 sequence stands for U+FFFD, as in every
// conversion of the platform, and the characters XML forbids (the control characters other than
// TAB, LF and CR, U+FFFE and U+FFFF) are dropped, so the request is always well-formed.
#pragma once

#include <string>
#include <string_view>

// Template parameter names and values, rewritten in place: letters, digits, space, ".", ";",
// LF and CR stay; TAB, the markup characters and the other printable ASCII punctuation
// become character references ("&amp;", "&lt;", "&gt;", "&quot;", "&#39;" for the
// apostrophe and the typographic single quotes, "&#45;" for the hyphen, ...); characters
// outside ASCII become numeric references.
void EscapeXmlText(std::string& text);

// Any other value between double quotes: &, <, > and " written as entities, and TAB, LF and CR
// as character references, because a parser reads them as spaces when they stand as they
// are. Every other character stays as it is, in UTF-8.
std::string EscapeXmlAttribute(std::string_view text);
