#include "header_list.h"

#include <algorithm>

#include "qbwin/inet.h"
#include "qbwin/text.h"

namespace qbwin::inet::detail {

namespace {

bool IsTokenChar(unsigned char c)
{
    return c > 0x20 && c < 0x7F && std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) == std::string_view::npos;
}

// A CR, LF or other control byte in a value would let it end the header early.
bool IsValueChar(unsigned char c)
{
    return c == '\t' || (c >= 0x20 && c != 0x7F);
}

}  // namespace

LONG HeaderList::Add(std::string_view block, DWORD flags)
{
    LONG first = ERROR_SUCCESS;
    while (!block.empty()) {
        const auto eol = block.find('\n');
        std::string_view line = block.substr(0, eol);
        block = eol == std::string_view::npos ? std::string_view() : block.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (text::Trim(line).empty())
            continue;
        LONG result = static_cast<LONG>(ERROR_HTTP_INVALID_HEADER);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view name = line.substr(0, colon);
            const std::string_view value = text::Trim(line.substr(colon + 1), " \t");
            const bool valid = !name.empty() &&
                               std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar(c); }) &&
                               std::all_of(value.begin(), value.end(), [](char c) { return IsValueChar(c); });
            if (valid)
                result = AddField(std::string(name), std::string(value), flags);
        }
        if (first == ERROR_SUCCESS)
            first = result;
    }
    return first;
}

LONG HeaderList::AddField(std::string name, std::string value, DWORD flags)
{
    const auto existing = std::find_if(fields_.begin(), fields_.end(),
                                       [&](const auto& f) { return text::EqualsNoCase(f.first, name); });
    const bool found = existing != fields_.end();
    if (flags & HTTP_ADDREQ_FLAG_REPLACE) {
        if (found) {
            if (value.empty())
                fields_.erase(existing);
            else
                existing->second = std::move(value);
            return ERROR_SUCCESS;
        }
        if (!(flags & HTTP_ADDREQ_FLAG_ADD))
            return static_cast<LONG>(ERROR_HTTP_HEADER_NOT_FOUND);
    } else if (flags & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
        if (found)
            return static_cast<LONG>(ERROR_HTTP_HEADER_ALREADY_EXISTS);
    } else if (found && (flags & (HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA | HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON))) {
        existing->second += (flags & HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA) ? ", " : "; ";
        existing->second += value;
        return ERROR_SUCCESS;
    }
    fields_.emplace_back(std::move(name), std::move(value));
    return ERROR_SUCCESS;
}

bool HeaderList::Has(std::string_view name) const
{
    return std::any_of(fields_.begin(), fields_.end(), [&](const auto& f) { return text::EqualsNoCase(f.first, name); });
}

std::vector<std::string> HeaderList::Lines() const
{
    std::vector<std::string> lines;
    lines.reserve(fields_.size());
    for (const auto& [name, value] : fields_)
        lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    return lines;
}

}  // namespace qbwin::inet::detail
