// Text helpers. Narrow text is UTF-8 throughout (our "ANSI code page"); COM boundaries,
// BSTRs and the enciphered credentials use UTF-16LE, converted here.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace qbwin::text {

// Ill-formed input never fails: each bad byte (or lone surrogate) becomes U+FFFD, as the
// platform's converters do without MB_ERR_INVALID_CHARS.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Code points, with the same replacement of ill-formed input.
std::u32string Utf8ToUtf32(std::string_view utf8);
// One code point (at most U+10FFFF, not a surrogate) appended as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-16LE bytes without a terminator, and back (an odd trailing byte is dropped).
std::string Utf8ToUtf16LeBytes(std::string_view utf8);
std::string Utf16LeBytesToUtf8(std::string_view bytes);

// printf-style formatting into a std::string; the compiler checks the arguments.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, std::va_list args);

std::string_view TrimLeft(std::string_view s, std::string_view chars = " \t\r\n");
std::string_view TrimRight(std::string_view s, std::string_view chars = " \t\r\n");
std::string_view Trim(std::string_view s, std::string_view chars = " \t\r\n");

// Case helpers fold ASCII letters only, which is what registry names, file extensions
// and protocol tokens need; other bytes are compared as they are.
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool LessNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);

}  // namespace qbwin::text
