// Reads a registry script into blocks of entries (see qbwin/registrar.h for the grammar).
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "qbwin/text.h"
#include "script.h"

namespace qbwin::registrar {

namespace {

// Deeper scripts are refused: the registry refuses deeper keys anyway, and reading one must
// never exhaust the stack.
constexpr int kMaxNesting = 512;

struct ScriptError {
    int line;
    std::string what;
};

struct Token {
    std::string text;
    bool literal = false;  // written bare and without a replacement: may be a keyword or { } =
    int line = 1;
};

class Lexer {
public:
    Lexer(std::string_view text, const Replacements& replacements) : text_(text), replacements_(replacements) {}

    bool Next(Token& token)
    {
        SkipSpace();
        if (pos_ == text_.size())
            return false;
        token.line = line_;
        if (text_[pos_] == '\'') {
            token.text = Expand(Quoted(), token.line);
            token.literal = false;
        } else {
            const std::string_view bare = Bare();
            token.literal = bare.find('%') == std::string_view::npos;
            token.text = Expand(bare, token.line);
        }
        return true;
    }

    int line() const { return line_; }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

    void SkipSpace()
    {
        for (; pos_ < text_.size() && IsSpace(text_[pos_]); ++pos_)
            line_ += text_[pos_] == '\n';
    }

    std::string_view Bare()
    {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsSpace(text_[pos_]))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // The text between quotes, a doubled quote read as one.
    std::string Quoted()
    {
        const int startLine = line_;
        std::string out;
        for (++pos_;; ++pos_) {
            if (pos_ == text_.size())
                throw ScriptError{startLine, "a quoted text has no closing quote"};
            const char c = text_[pos_];
            if (c == '\'') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                    out += '\'';
                    ++pos_;
                    continue;
                }
                ++pos_;
                return out;
            }
            line_ += c == '\n';
            out += c;
        }
    }

    std::string Expand(std::string_view raw, int line) const
    {
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '%') {
                out += raw[i];
                continue;
            }
            const std::size_t close = raw.find('%', i + 1);
            if (close == std::string_view::npos)
                throw ScriptError{line, "a '%' has no closing '%'"};
            const std::string_view name = raw.substr(i + 1, close - i - 1);
            out += name.empty() ? std::string_view("%") : Lookup(name, line);
            i = close;
        }
        return out;
    }

    std::string_view Lookup(std::string_view name, int line) const
    {
        const auto found = std::ranges::find_if(
            replacements_, [&](const auto& entry) { return text::EqualsNoCase(entry.first, name); });
        if (found == replacements_.end())
            throw ScriptError{line, "no replacement is given for %" + std::string(name) + "%"};
        return found->second;
    }

    std::string_view text_;
    const Replacements& replacements_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

struct HiveName {
    std::string_view shortName;
    std::string_view longName;
    HKEY hive;
};

constexpr HiveName kHives[] = {
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
};

std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

class Parser {
public:
    Parser(std::string_view text, const Replacements& replacements) : lexer_(text, replacements) {}

    std::vector<ScriptBlock> Script()
    {
        std::vector<ScriptBlock> blocks;
        Token token;
        while (Next(token))
            blocks.push_back(Block(token));
        return blocks;
    }

private:
    bool Next(Token& token)
    {
        if (peeked_) {
            token = std::move(*peeked_);
            peeked_.reset();
            return true;
        }
        return lexer_.Next(token);
    }

    Token Take(std::string_view expected)
    {
        Token token;
        if (!Next(token))
            throw ScriptError{lexer_.line(), std::string(expected) + " expected at the end of the script"};
        return token;
    }

    // Takes the next token when it is the given bare word or character.
    bool Accept(std::string_view word)
    {
        Token token;
        if (!peeked_ && Next(token))
            peeked_ = std::move(token);
        if (!peeked_ || !Is(*peeked_, word))
            return false;
        peeked_.reset();
        return true;
    }

    static bool Is(const Token& token, std::string_view word) { return token.literal && text::EqualsNoCase(token.text, word); }

    static bool IsPunctuation(const Token& token) { return Is(token, "{") || Is(token, "}") || Is(token, "="); }

    void Expect(std::string_view word, std::string_view after)
    {
        const Token token = Take(Quote(word));
        if (!Is(token, word))
            throw ScriptError{token.line, Quote(word) + " expected after " + std::string(after) + ", not " + Quote(token.text)};
    }

    ScriptBlock Block(const Token& name)
    {
        const auto hive = std::ranges::find_if(kHives, [&](const HiveName& h) {
            return text::EqualsNoCase(name.text, h.shortName) || text::EqualsNoCase(name.text, h.longName);
        });
        if (hive == std::end(kHives))
            throw ScriptError{name.line, Quote(name.text) + " is not a hive (HKCR, HKCU or HKLM)"};
        Expect("{", name.text);
        return {hive->hive, Entries(1)};
    }

    // The entries of a block whose '{' was read, up to and with its '}'.
    std::vector<ScriptEntry> Entries(int depth)
    {
        if (depth > kMaxNesting)
            throw ScriptError{lexer_.line(), "the script nests deeper than the registry allows"};
        std::vector<ScriptEntry> entries;
        for (Token token = Take("'}'"); !Is(token, "}"); token = Take("'}'"))
            entries.push_back(Entry(std::move(token), depth));
        return entries;
    }

    ScriptEntry Entry(Token token, int depth)
    {
        ScriptEntry entry;
        while (Flag(token, "ForceRemove", entry.forceRemove) || Flag(token, "Delete", entry.deleteOnly) ||
               Flag(token, "NoRemove", entry.noRemove))
            token = Take("a key name");
        if (entry.forceRemove && entry.deleteOnly)
            throw ScriptError{token.line, "a key is either ForceRemove or Delete"};
        if (Is(token, "val")) {
            if (entry.forceRemove || entry.deleteOnly)
                throw ScriptError{token.line, "ForceRemove and Delete name a key, not a value"};
            entry.isValue = true;
            entry.name = Name(Take("a value name"), "a value name");
            Expect("=", "the value name " + Quote(entry.name));
            entry.value = Value();
            return entry;
        }
        entry.name = Name(token, "a key name");
        if (entry.name.empty() || entry.name.find('\\') != std::string::npos)
            throw ScriptError{token.line, "a key name is one key, not empty and without '\\': " + Quote(entry.name)};
        if (Accept("="))
            entry.value = Value();
        if (Accept("{"))
            entry.children = Entries(depth + 1);
        return entry;
    }

    // Reads a keyword once: true (and sets the flag) when the token is it.
    bool Flag(const Token& token, std::string_view word, bool& flag)
    {
        if (!Is(token, word))
            return false;
        if (flag)
            throw ScriptError{token.line, std::string(word) + " is written twice"};
        flag = true;
        return true;
    }

    static std::string Name(const Token& token, std::string_view what)
    {
        if (IsPunctuation(token) || Is(token, "val"))
            throw ScriptError{token.line, std::string(what) + " expected, not " + Quote(token.text)};
        return token.text;
    }

    // `<type> <value>`, after the '='.
    ScriptValue Value()
    {
        const Token type = Take("a value type");
        if (IsPunctuation(type))
            throw ScriptError{type.line, "a value type expected, not " + Quote(type.text)};
        const Token text = Take("a value");
        if (IsPunctuation(text))
            throw ScriptError{text.line, "a value expected, not " + Quote(text.text)};
        if (type.text.size() == 1) {
            switch (std::tolower(static_cast<unsigned char>(type.text[0]))) {
            case 's': return {REG_SZ, text.text + '\0'};
            case 'e': return {REG_EXPAND_SZ, text.text + '\0'};
            case 'm': return {REG_MULTI_SZ, MultiString(text.text)};
            case 'd': return {REG_DWORD, Dword(text)};
            case 'b': return {REG_BINARY, Binary(text)};
            default: break;
            }
        }
        throw ScriptError{type.line, Quote(type.text) + " is not a value type (s, e, m, d or b)"};
    }

    // Strings apart by the two characters \0, each stored with its NUL, then one more.
    static std::string MultiString(std::string_view text)
    {
        std::string out;
        for (;;) {
            const std::size_t stop = text.find("\\0");
            out.append(text.substr(0, stop)) += '\0';
            if (stop == std::string_view::npos)
                break;
            text.remove_prefix(stop + 2);
        }
        return out + '\0';
    }

    static std::string Dword(const Token& token)
    {
        std::string_view digits = token.text;
        int base = 10;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            digits.remove_prefix(2);
            base = 16;
        }
        std::uint32_t number = 0;
        const auto [end, rc] = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
        if (digits.empty() || rc != std::errc{} || end != digits.data() + digits.size())
            throw ScriptError{token.line, Quote(token.text) + " is not a DWORD (decimal or 0x hex, at most 0xFFFFFFFF)"};
        std::string out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<char>(number >> (8 * i));
        return out;
    }

    static std::string Binary(const Token& token)
    {
        const std::string& hex = token.text;
        if (hex.size() % 2 != 0 || !std::ranges::all_of(hex, IsHexDigit))
            throw ScriptError{token.line, Quote(hex) + " is not binary data (pairs of hex digits)"};
        std::string out;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            unsigned byte = 0;
            std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
            out += static_cast<char>(byte);
        }
        return out;
    }

    Lexer lexer_;
    std::optional<Token> peeked_;
};

}  // namespace

bool ParseScript(std::string_view text, const Replacements& replacements, std::vector<ScriptBlock>& blocks,
                 std::string& error)
{
    try {
        blocks = Parser(text, replacements).Script();
        error.clear();
        return true;
    } catch (const ScriptError& e) {
        blocks.clear();
        error = "line " + std::to_string(e.line) + ": " + e.what;
        return false;
    }
}

}  // namespace qbwin::registrar
