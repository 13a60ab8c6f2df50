// qbrc: compiles a library's resource list into C++ that registers the resources under the
// library's module when it loads (see qbwin/resources.h).
//
//   qbrc <list file> <output .cpp>
//
// The list names one resource a line, paths relative to the list's folder; '#' starts a
// comment:
//   STRINGTABLE strings.txt        a string table: lines of <id> "<text>" (C escapes)
//   BITMAP      20010 logo.bmp     a bitmap file (its 14-byte file header is dropped)
//   ICON        20000 error.ico    an icon file, whole
//   DIALOG      20004 error.dlg    a dialog template's source (qbwin/dialog.h), checked here
//   RCDATA      20003 button.png   raw bytes
//   VERSIONINFO 1     version.txt  a version block's source (qbwin/version.h), compiled here
//   REGISTRY    20000 addin.rgs    any other word: a named type, raw bytes
// A name is a number (1..65535) or a word. Errors name the file and line and fail the build.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qbwin/dialog.h"
#include "qbwin/version.h"

namespace {

struct Failure {
    std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw Failure{where + ": " + what}; }

std::string ReadFile(const std::filesystem::path& path, const std::string& where)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(where, "cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Resource {
    std::string type;  // a number's text or a word
    std::string name;
    std::string bytes;
};

struct Strings {
    std::map<unsigned, std::string> byId;
};

const std::map<std::string, int> kTypes = {
    {"BITMAP", 2}, {"ICON", 3}, {"DIALOG", 5}, {"RCDATA", 10}, {"VERSION", 16}, {"VERSIONINFO", 16}, {"HTML", 23},
};

bool IsNumber(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() <= 5 &&
           std::stoul(s) >= 1 && std::stoul(s) <= 65535;
}

std::string Unescape(const std::string& quoted, const std::string& where)
{
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        Fail(where, "a string is written in double quotes");
    std::string out;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        if (c == '"')
            Fail(where, "a quote inside a string is written \\\"");
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i + 1 >= quoted.size())
            Fail(where, "a string ends in a lone backslash");
        switch (quoted[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        default: Fail(where, std::string("unknown escape \\") + quoted[i]);
        }
    }
    return out;
}

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

void ReadStrings(const std::filesystem::path& path, Strings& strings)
{
    std::istringstream lines(ReadFile(path, path.string()));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = path.string() + ":" + std::to_string(number);
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto gap = line.find_first_of(" \t");
        const std::string id = line.substr(0, gap);
        if (gap == std::string::npos || !IsNumber(id))
            Fail(where, "expected <id> \"<text>\"");
        if (!strings.byId.emplace(std::stoul(id), Unescape(Trim(line.substr(gap)), where)).second)
            Fail(where, "string " + id + " is defined twice");
    }
}

std::string BitmapBytes(const std::string& file, const std::string& where)
{
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M')
        Fail(where, "not a bitmap file");
    return file.substr(14);
}

// A template that the dialog layer could not read fails the build, not the dialog.
void CheckDialog(const std::string& source, const std::string& where)
{
    qbwin::DialogTemplate dialog;
    std::string error;
    if (!qbwin::ParseDialogTemplate(source, dialog, error))
        Fail(where, error);
}

std::string ToUpper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void ReadList(const std::filesystem::path& list, std::vector<Resource>& resources, Strings& strings)
{
    const std::filesystem::path folder = list.parent_path();
    std::istringstream lines(ReadFile(list, list.string()));
    std::set<std::pair<std::string, std::string>> seen;
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = list.string() + ":" + std::to_string(number);
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        std::istringstream words(line);
        std::string type, name, file, extra;
        words >> type >> name >> file >> extra;
        type = ToUpper(type);
        if (type == "STRINGTABLE") {
            if (!file.empty())
                Fail(where, "expected STRINGTABLE <file>");
            ReadStrings(folder / name, strings);
            continue;
        }
        if (file.empty() || !extra.empty())
            Fail(where, "expected <type> <id or name> <file>");
        const auto known = kTypes.find(type);
        Resource resource{known != kTypes.end() ? std::to_string(known->second) : type,
                          IsNumber(name) ? std::to_string(std::stoul(name)) : name,
                          ReadFile(folder / file, where)};
        if (type == "BITMAP")
            resource.bytes = BitmapBytes(resource.bytes, where);
        if (type == "DIALOG")
            CheckDialog(resource.bytes, (folder / file).string());
        if (type == "VERSIONINFO") {
            std::string block, error;
            if (!qbwin::CompileVersionBlock(resource.bytes, block, error))
                Fail((folder / file).string(), error);
            resource.bytes = std::move(block);
        }
        if (!seen.emplace(resource.type, ToUpper(resource.name)).second)
            Fail(where, type + " " + name + " is listed twice");
        resources.push_back(std::move(resource));
    }
}

std::string CString(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// "2, nullptr" for a number, "0, \"NAME\"" for a word.
std::string IdOrName(const std::string& value)
{
    return IsNumber(value) ? value + ", nullptr" : "0, " + CString(value);
}

void Write(std::ostream& out, const std::string& list, const std::vector<Resource>& resources, const Strings& strings)
{
    out << "// Generated by qbrc from " << list << "; do not edit.\n"
        << "#include \"qbwin/resources.h\"\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < resources.size(); ++i) {
        out << "alignas(4) const unsigned char kData" << i << "[] = {";
        const std::string& bytes = resources[i].bytes;
        for (std::size_t b = 0; b < bytes.size(); ++b)
            out << (b % 16 ? " " : "\n    ") << static_cast<unsigned>(static_cast<unsigned char>(bytes[b])) << ",";
        out << (bytes.empty() ? "0" : "") << "\n};\n";
    }
    out << "\nconst qbwin::ResourceEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < resources.size(); ++i)
        out << "    {" << IdOrName(resources[i].type) << ", " << IdOrName(resources[i].name) << ", kData" << i << ", "
            << resources[i].bytes.size() << "},\n";
    out << (resources.empty() ? "    {0, nullptr, 0, nullptr, nullptr, 0},\n" : "") << "};\n\n"
        << "const qbwin::StringEntry kStrings[] = {\n";
    for (const auto& [id, text] : strings.byId)
        out << "    {" << id << ", " << CString(text) << ", " << text.size() << "},\n";
    out << (strings.byId.empty() ? "    {0, \"\", 0},\n" : "") << "};\n\n"
        << "const qbwin::ModuleResources kResources(kEntries, " << resources.size() << ", kStrings, "
        << strings.byId.size() << ");\n\n}  // namespace\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: qbrc <list file> <output .cpp>\n";
        return 2;
    }
    try {
        std::vector<Resource> resources;
        Strings strings;
        ReadList(argv[1], resources, strings);
        std::ostringstream generated;
        Write(generated, std::filesystem::path(argv[1]).filename().string(), resources, strings);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        if (!(out << generated.str()))
            throw Failure{std::string("cannot write ") + argv[2]};
    } catch (const Failure& failure) {
        std::cerr << "qbrc: " << failure.message << "\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
