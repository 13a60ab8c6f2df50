// Reads a library's type library text (see qbwin/typelib.h).
#include <algorithm>
#include <charconv>
#include <optional>

#include "qbwin/text.h"
#include "qbwin/typelib.h"

namespace qbwin {

namespace {

struct TypeLibError {
    std::string what;
};

// A declaration's words, and its help string when it ends with one in double quotes.
struct Declaration {
    std::vector<std::string_view> words;
    std::optional<std::string_view> help;
};

Declaration Split(std::string_view line)
{
    Declaration out;
    for (line = text::Trim(line); !line.empty(); line = text::TrimLeft(line)) {
        if (out.help)
            throw TypeLibError{"nothing may follow the help string"};
        if (line.front() == '"') {
            const std::size_t close = line.find('"', 1);
            if (close == std::string_view::npos)
                throw TypeLibError{"the help string has no closing quote"};
            out.help = line.substr(1, close - 1);
            line.remove_prefix(close + 1);
            continue;
        }
        const std::size_t end = std::min(line.find_first_of(" \t\""), line.size());
        out.words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return out;
}

GUID Guid(std::string_view text)
{
    const std::optional<GUID> guid = ParseGuid(text);
    if (!guid)
        throw TypeLibError{"'" + std::string(text) + "' is not a braced GUID"};
    return *guid;
}

WORD VersionPart(std::string_view text)
{
    WORD number = 0;
    const auto [end, rc] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || rc != std::errc{} || end != text.data() + text.size())
        throw TypeLibError{"a version is <major>.<minor>, each at most 65535"};
    return number;
}

void ReadLibrary(const Declaration& line, TypeLibrary& out)
{
    if (line.words.size() != 4)
        throw TypeLibError{"the library line is: library <name> <{libid}> <major>.<minor> [\"help\"]"};
    const std::string_view version = line.words[3];
    const std::size_t dot = version.find('.');
    if (dot == std::string_view::npos)
        throw TypeLibError{"a version is <major>.<minor>, each at most 65535"};
    out.name = line.words[1];
    out.libid = Guid(line.words[2]);
    out.majorVersion = VersionPart(version.substr(0, dot));
    out.minorVersion = VersionPart(version.substr(dot + 1));
    out.helpString = line.help.value_or("");
}

TypeDescription ReadType(const Declaration& line)
{
    const std::string_view kind = line.words[0];
    if (line.words.size() < 3)
        throw TypeLibError{"a type is: " + std::string(kind) + " <name> <{guid}> [attributes] [\"help\"]"};
    TypeDescription type;
    type.kind = kind == "coclass" ? TypeKind::CoClass : kind == "dispinterface" ? TypeKind::DispInterface : TypeKind::Interface;
    type.name = line.words[1];
    type.guid = Guid(line.words[2]);
    type.helpString = line.help.value_or("");
    for (std::size_t i = 3; i < line.words.size(); ++i) {
        const std::string_view attribute = line.words[i];
        if (type.kind == TypeKind::Interface && attribute == "dual")
            type.dual = type.oleAutomation = true;  // a dual interface is automation-compatible by definition
        else if (type.kind == TypeKind::Interface && attribute == "oleautomation")
            type.oleAutomation = true;
        else
            throw TypeLibError{"'" + std::string(attribute) + "' is not an attribute of " + std::string(kind)};
    }
    return type;
}

}  // namespace

HRESULT ParseTypeLibrary(std::string_view text, TypeLibrary& out, std::string* error)
{
    TypeLibrary library;
    bool haveLibrary = false;
    int lineNumber = 0;
    try {
        while (!text.empty()) {
            ++lineNumber;
            const std::size_t end = std::min(text.find('\n'), text.size());
            std::string_view line = text.substr(0, end);
            text.remove_prefix(std::min(end + 1, text.size()));
            line = line.substr(0, line.find('#'));
            const Declaration declaration = Split(line);
            if (declaration.words.empty() && !declaration.help)
                continue;
            const std::string_view kind = declaration.words.empty() ? "" : declaration.words[0];
            if (kind == "library") {
                if (haveLibrary)
                    throw TypeLibError{"a type library has one library line"};
                ReadLibrary(declaration, library);
                haveLibrary = true;
            } else if (kind == "interface" || kind == "dispinterface" || kind == "coclass") {
                if (!haveLibrary)
                    throw TypeLibError{"the library line comes first"};
                library.types.push_back(ReadType(declaration));
            } else {
                throw TypeLibError{"a declaration is library, interface, dispinterface or coclass"};
            }
        }
        if (!haveLibrary)
            throw TypeLibError{"there is no library line"};
    } catch (const TypeLibError& e) {
        if (error)
            *error = "line " + std::to_string(std::max(lineNumber, 1)) + ": " + e.what;
        return TYPE_E_INVDATAREAD;
    }
    out = std::move(library);
    return S_OK;
}

HRESULT LoadTypeLibResource(HMODULE module, TypeLibrary& out)
{
    const HRSRC found = FindResource(module, 1, "TYPELIB");
    const void* bytes = found ? LockResource(LoadResource(module, found)) : nullptr;
    if (!bytes)
        return TYPE_E_CANTLOADLIBRARY;
    return ParseTypeLibrary(std::string_view(static_cast<const char*>(bytes), SizeofResource(module, found)), out);
}

}  // namespace qbwin
