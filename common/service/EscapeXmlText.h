// Escaping of template parameter names and values for the submission request.
#pragma once

#include <string>

// Rewrites UTF-8 text in place, character by character: letters, digits, space, ".", ";",
// LF and CR stay; TAB, the markup characters and the other printable ASCII punctuation
// become character references ("&amp;", "&lt;", "&gt;", "&quot;", "&#39;" for the
// apostrophe and the typographic single quotes, "&#45;" for the hyphen, ...); characters
// outside ASCII become numeric references; the control characters XML forbids are dropped.
void EscapeXmlText(std::string& text);
