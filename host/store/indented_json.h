// JSON written exactly as the library's dump(2) writes it, a piece at a time, so a large
// document can be joined from parts encoded earlier (each saved item's text) instead of being
// encoded whole again. Members must be given in the library's order (by name).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qbhost {

// The value as dump(2) writes it at the given depth inside a document.
std::string IndentedText(const nlohmann::json& value, int depth);

class IndentedWriter {
public:
    // Room for about this many bytes, so a large document is not copied as it grows.
    explicit IndentedWriter(std::size_t expected = 0) { text_.reserve(expected); }

    void BeginObject() { Begin('{'); }
    void EndObject() { End('}'); }
    void BeginArray() { Begin('['); }
    void EndArray() { End(']'); }
    // The next member of the open object; its value follows.
    void Key(std::string_view name);
    // The next element of the open array; its value follows.
    void Element();
    void Value(const nlohmann::json& value) { text_ += IndentedText(value, Depth()); }
    // A value already written by IndentedText at the current depth.
    void Encoded(std::string_view text) { text_ += text; }
    int Depth() const { return static_cast<int>(open_.size()); }

    const std::string& Text() const { return text_; }

private:
    void Begin(char bracket);
    void End(char bracket);
    void NextEntry();
    void Indent(int depth) { text_.append(2 * static_cast<std::size_t>(depth), ' '); }

    std::string text_;
    std::vector<bool> open_;  // per open container: has it an entry yet
};

}  // namespace qbhost
