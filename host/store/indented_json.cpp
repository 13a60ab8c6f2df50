#include "host/store/indented_json.h"

namespace qbhost {

std::string IndentedText(const nlohmann::json& value, int depth)
{
    const std::string text = value.dump(2);
    if (depth == 0)
        return text;
    // Line breaks inside strings are escaped, so each one here starts a line of structure.
    const std::string indent(2 * static_cast<std::size_t>(depth), ' ');
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        out += c;
        if (c == '\n')
            out += indent;
    }
    return out;
}

void IndentedWriter::Key(std::string_view name)
{
    NextEntry();
    text_ += nlohmann::json(name).dump();
    text_ += ": ";
}

void IndentedWriter::Element() { NextEntry(); }

void IndentedWriter::Begin(char bracket)
{
    text_ += bracket;
    open_.push_back(false);
}

void IndentedWriter::End(char bracket)
{
    const bool any = open_.back();
    open_.pop_back();
    if (any) {
        text_ += '\n';
        Indent(Depth());
    }
    text_ += bracket;
}

void IndentedWriter::NextEntry()
{
    text_ += open_.back() ? ",\n" : "\n";
    open_.back() = true;
    Indent(Depth());
}

}  // namespace qbhost
