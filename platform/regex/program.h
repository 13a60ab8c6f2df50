// The compiled form of a pattern: instructions for the backtracking matcher, with the
// character classes they test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace qbwin::regex::detail {

// Bytes outside a well-formed UTF-8 sequence decode above the last code point, so that each
// stands for itself and equals no real character.
inline constexpr char32_t kStrayByteBase = 0x110000;

struct Decoded {
    char32_t ch;
    std::size_t length;
};

// The character at pos (pos < text.size()).
Decoded DecodeAt(std::string_view text, std::size_t pos);

inline char32_t FoldCase(char32_t c)
{
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

inline char32_t OtherCase(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + (U'a' - U'A');
    if (c >= U'a' && c <= U'z')
        return c - (U'a' - U'A');
    return c;
}

struct CharClass {
    std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
    bool negated = false;

    bool Contains(char32_t c, bool caseInsensitive) const;
};

enum class Op : std::uint8_t {
    Char,       // a: the character, already folded when the pattern ignores case
    Any,
    Class,      // a: index into Program::classes
    LineStart,
    LineEnd,
    Split,      // try a first, then b
    Jump,       // a
    Save,       // a: capture slot (2 per match group: start, end)
    BackRef,    // a: match group
    Not,        // the look-ahead runs from the next instruction up to its Accept; a: where to go on
    Accept,
};

struct Instruction {
    Op op;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
};

struct Program {
    std::vector<Instruction> code;
    std::vector<CharClass> classes;
    std::size_t groups = 0;
    bool caseInsensitive = false;
    bool anchored = false;  // begins with "^": only the text's start can match
};

}  // namespace qbwin::regex::detail
