// The version block's source reader, shared by the resource compiler and the platform.
#include <charconv>
#include <cstring>
#include <sstream>
#include <vector>

#include "qbwin/version.h"

namespace qbwin {

namespace {

struct Reader {
    std::string_view rest;

    void SkipBlanks()
    {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r'))
            rest.remove_prefix(1);
    }
    bool Quoted(std::string& out)
    {
        SkipBlanks();
        if (rest.empty() || rest.front() != '"')
            return false;
        out.clear();
        for (std::size_t i = 1; i < rest.size(); ++i) {
            const char c = rest[i];
            if (c == '"') {
                rest.remove_prefix(i + 1);
                return true;
            }
            if (c == '\\') {
                if (++i == rest.size() || (rest[i] != '"' && rest[i] != '\\'))
                    return false;
            }
            out += rest[i];
        }
        return false;
    }
    bool Comma()
    {
        SkipBlanks();
        if (rest.empty() || rest.front() != ',')
            return false;
        rest.remove_prefix(1);
        return true;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return rest.empty();
    }
};

// "1.0.0.24" as the two double words of the fixed part.
bool ReadVersion(std::string_view text, DWORD& high, DWORD& low)
{
    DWORD parts[4];
    for (int i = 0; i < 4; ++i) {
        unsigned value = 0;
        const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || value > 0xFFFF)
            return false;
        parts[i] = value;
        text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
        if (i < 3) {
            if (text.empty() || text.front() != '.')
                return false;
            text.remove_prefix(1);
        }
    }
    high = (parts[0] << 16) | parts[1];
    low = (parts[2] << 16) | parts[3];
    return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

bool CompileVersionBlock(std::string_view source, std::string& block, std::string& error)
{
    VS_FIXEDFILEINFO fixed;
    std::string language;
    std::vector<std::pair<std::string, std::string>> values;
    bool fileVersion = false;
    std::istringstream lines{std::string(source)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        Reader reader{line};
        reader.SkipBlanks();
        if (reader.rest.empty() || reader.rest.front() == '#')
            continue;
        const std::string_view word = reader.rest.substr(0, reader.rest.find_first_of(" \t"));
        reader.rest.remove_prefix(word.size());
        reader.SkipBlanks();
        if (word == "FILEVERSION" || word == "PRODUCTVERSION") {
            const bool file = word == "FILEVERSION";
            if (!ReadVersion(reader.rest, file ? fixed.dwFileVersionMS : fixed.dwProductVersionMS,
                             file ? fixed.dwFileVersionLS : fixed.dwProductVersionLS))
                return fail("a version is four numbers of 0..65535 joined by dots");
            fileVersion = fileVersion || file;
        } else if (word == "BLOCK") {
            if (!language.empty())
                return fail("one BLOCK only");
            if (!reader.Quoted(language) || language.empty() || !reader.AtEnd())
                return fail("expected BLOCK \"<language>\"");
        } else if (word == "VALUE") {
            std::string name, value;
            if (language.empty())
                return fail("VALUE before BLOCK");
            if (!reader.Quoted(name) || name.empty() || !reader.Comma() || !reader.Quoted(value) || !reader.AtEnd())
                return fail("expected VALUE \"<name>\", \"<text>\"");
            if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
                return fail("a text holds no NUL");
            values.emplace_back(std::move(name), std::move(value));
        } else {
            return fail("unknown statement " + std::string(word));
        }
    }
    if (!fileVersion) {
        error = "no FILEVERSION";
        return false;
    }
    std::string body(reinterpret_cast<const char*>(&fixed), sizeof fixed);
    body += language + '\0';
    for (const auto& [name, value] : values)
        body += name + '\0' + value + '\0';
    const DWORD total = static_cast<DWORD>(sizeof(DWORD) + body.size());
    block.assign(reinterpret_cast<const char*>(&total), sizeof total);
    block += body;
    return true;
}

}  // namespace qbwin
