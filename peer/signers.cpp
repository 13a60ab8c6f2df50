#include "peer/signers.h"

#include <algorithm>
#include <string_view>

namespace qbpeer {

namespace {

struct RoleFields {
    std::string role;
    std::string fullName, firstName, lastName, email;
};

std::string AttributeOf(const Attributes& parameter, std::string_view name)
{
    for (const auto& [key, value] : parameter) {
        if (key == name)
            return value;
    }
    return {};
}

std::string ValueOf(const std::vector<std::pair<std::string, std::string>>& parameters, const std::string& name)
{
    for (const auto& [key, value] : parameters) {
        if (key == name)
            return value;
    }
    return {};
}

std::string Joined(const std::string& first, const std::string& last)
{
    return first.empty() || last.empty() ? first + last : first + " " + last;
}

}  // namespace

std::vector<Signer> SignersOf(const TemplateRecord& templ,
                              const std::vector<std::pair<std::string, std::string>>& parameters)
{
    std::vector<RoleFields> roles;
    for (const Attributes& parameter : templ.parameters) {
        // As the client reads a role tag: a "." anywhere but first.
        const std::string tag = AttributeOf(parameter, "Tag");
        const auto dot = tag.find('.');
        if (dot == std::string::npos || dot == 0)
            continue;
        const std::string role = tag.substr(0, dot);
        auto it = std::find_if(roles.begin(), roles.end(), [&](const RoleFields& r) { return r.role == role; });
        if (it == roles.end())
            it = roles.insert(roles.end(), RoleFields{role, {}, {}, {}, {}});
        const std::string_view field = std::string_view(tag).substr(dot + 1);
        const std::string value = ValueOf(parameters, AttributeOf(parameter, "Name"));
        if (field == "FullName")
            it->fullName = value;
        else if (field == "FirstName")
            it->firstName = value;
        else if (field == "LastName")
            it->lastName = value;
        else if (field == "Email1Address")
            it->email = value;
    }
    std::vector<Signer> signers;
    for (const RoleFields& r : roles) {
        const std::string name = r.fullName.empty() ? Joined(r.firstName, r.lastName) : r.fullName;
        if (!name.empty() || !r.email.empty())
            signers.push_back({r.role, name, r.email});
    }
    return signers;
}

}  // namespace qbpeer
