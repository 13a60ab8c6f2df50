#include "hive_format.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qbwin::registry {

namespace {

constexpr std::string_view kHeader = "qbwin-hive 1";
constexpr std::string_view kEnd = "end";
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kEscapeDigits[] = "0123456789ABCDEF";

// ---- writing ----

void AppendQuoted(std::string& out, std::string_view s)
{
    out += '"';
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F || c == '"' || c == '%') {
            out += '%';
            out += kEscapeDigits[u >> 4];
            out += kEscapeDigits[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendValues(std::string& out, const KeyNode& key)
{
    for (const RegValue& value : key.values) {
        out += "value ";
        AppendQuoted(out, value.name);
        out += ' ';
        out += std::to_string(value.type);
        if (!value.data.empty()) {
            out += ' ';
            for (const char c : value.data) {
                const auto u = static_cast<unsigned char>(c);
                out += kHexDigits[u >> 4];
                out += kHexDigits[u & 0xF];
            }
        }
        out += '\n';
    }
}

void AppendSubkeys(std::string& out, const KeyNode& key, const std::string& prefix)
{
    for (const auto& [name, child] : key.subkeys) {
        const std::string path = prefix.empty() ? name : prefix + '\\' + name;
        out += "key ";
        AppendQuoted(out, path);
        out += ' ';
        AppendQuoted(out, child->keyClass);
        out += '\n';
        AppendValues(out, *child);
        AppendSubkeys(out, *child, path);
    }
}

// ---- reading ----

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<char> HexByte(char high, char low)
{
    const int h = HexValue(high);
    const int l = HexValue(low);
    if (h < 0 || l < 0)
        return std::nullopt;
    return static_cast<char>(h << 4 | l);
}

// Consumes a quoted string from the front of s.
std::optional<std::string> TakeQuoted(std::string_view& s)
{
    if (s.empty() || s.front() != '"')
        return std::nullopt;
    std::string out;
    std::size_t i = 1;
    for (; i < s.size() && s[i] != '"'; ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u < 0x20 || u == 0x7F)
            return std::nullopt;
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size())
            return std::nullopt;
        const auto byte = HexByte(s[i + 1], s[i + 2]);
        if (!byte)
            return std::nullopt;
        out += *byte;
        i += 2;
    }
    if (i == s.size())
        return std::nullopt;
    s.remove_prefix(i + 1);
    return out;
}

bool TakeSpace(std::string_view& s)
{
    if (s.empty() || s.front() != ' ')
        return false;
    s.remove_prefix(1);
    return true;
}

// Consumes a decimal DWORD; stops at the first non-digit.
std::optional<DWORD> TakeNumber(std::string_view& s)
{
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + static_cast<unsigned>(s[i] - '0');
        if (n > 0xFFFFFFFFu)
            return std::nullopt;
    }
    if (i == 0)
        return std::nullopt;
    s.remove_prefix(i);
    return static_cast<DWORD>(n);
}

std::optional<std::string> ParseHex(std::string_view s)
{
    if (s.empty() || s.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const auto byte = HexByte(s[i], s[i + 1]);
        if (!byte)
            return std::nullopt;
        out += *byte;
    }
    return out;
}

std::optional<std::vector<std::string>> SplitPath(std::string_view path)
{
    std::vector<std::string> names;
    for (;;) {
        const auto slash = path.find('\\');
        const std::string_view name = path.substr(0, slash);
        if (name.empty() || names.size() == kMaxDepth)
            return std::nullopt;
        names.emplace_back(name);
        if (slash == std::string_view::npos)
            return names;
        path.remove_prefix(slash + 1);
    }
}

class Parser {
public:
    explicit Parser(HiveModel& model) : model_(model), current_(&model.root) {}

    // One line that is neither blank nor a comment.
    bool Line(std::string_view line)
    {
        if (line.starts_with("value "))
            return Value(line.substr(6));
        if (line.starts_with("key "))
            return Key(line.substr(4));
        return false;
    }

private:
    bool Value(std::string_view rest)
    {
        auto name = TakeQuoted(rest);
        if (!name || !TakeSpace(rest))
            return false;
        const auto type = TakeNumber(rest);
        if (!type || current_->Value(*name))
            return false;
        std::string data;
        if (!rest.empty()) {
            auto hex = TakeSpace(rest) ? ParseHex(rest) : std::nullopt;
            if (!hex)
                return false;
            data = std::move(*hex);
        }
        current_->values.push_back({std::move(*name), *type, std::move(data)});
        return true;
    }

    bool Key(std::string_view rest)
    {
        const auto path = TakeQuoted(rest);
        if (!path || !TakeSpace(rest))
            return false;
        auto keyClass = TakeQuoted(rest);
        if (!keyClass || !rest.empty())
            return false;
        auto names = SplitPath(*path);
        if (!names)
            return false;
        const std::string leaf = std::move(names->back());
        names->pop_back();
        KeyNode* parent = FindKey(model_.root, *names);
        if (!parent || parent->Subkey(leaf))
            return false;
        current_ = &parent->AddSubkey(leaf);
        current_->keyClass = std::move(*keyClass);
        return true;
    }

    HiveModel& model_;
    KeyNode* current_;
};

}  // namespace

bool ParseHive(std::string_view text, HiveModel& out)
{
    out = HiveModel{};
    Parser parser(out);
    bool header = false;
    bool ended = false;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (ended)
            return false;
        if (!header)
            header = line == kHeader;
        else if (line == kEnd)
            ended = true;
        else if (!parser.Line(line))
            return false;
        if (!header)
            return false;
    }
    return ended;
}

std::string SerializeHive(const HiveModel& model)
{
    std::string out(kHeader);
    out += '\n';
    AppendValues(out, model.root);
    AppendSubkeys(out, model.root, "");
    out += kEnd;
    out += '\n';
    return out;
}

}  // namespace qbwin::registry
