// What the sandbox knows: its accounts and the templates they may use, loaded from a JSON file
// (examples/sandbox-data.json shows the shape). Template and parameter fields keep the service's
// attribute names, so a file reads like the answers it produces.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qbpeer {

// Attributes in the order the service writes them; absent ones are not written at all.
using Attributes = std::vector<std::pair<std::string, std::string>>;

struct TemplateRecord {
    std::string id;
    Attributes attributes;                 // Id, Name, Description, ... as listed
    std::vector<Attributes> parameters;    // one TypedParameterItem each, in order

    // The attribute's text, or empty when the template does not carry it.
    const std::string& Attribute(std::string_view name) const;
};

struct Account {
    std::string userName;
    std::string contextIdentifier;
    std::vector<std::string> templates;    // ids; empty = every template
};

class SandboxData {
public:
    // Both give an empty error text on success, else what is wrong and where.
    static SandboxData FromJson(std::string_view json, std::string& error);
    static SandboxData FromFile(const std::string& path, std::string& error);

    const Account* FindAccount(std::string_view userName, std::string_view contextIdentifier) const;
    // The account's templates in file order.
    std::vector<const TemplateRecord*> TemplatesOf(const Account& account) const;
    // Only a template the account may use: to anyone else it does not exist.
    const TemplateRecord* FindTemplate(const Account& account, std::string_view id) const;

    std::vector<Account> accounts;
    std::vector<TemplateRecord> templates;
    // "Rules": {"CompleteAfterChecks": N}: a submitted document completes once N status checks
    // of it have been answered; negative (the default) leaves that to the admin interface.
    int completeAfterChecks = -1;
};

// Field names of the listing, the details and the parameter listing, in the service's order.
extern const std::vector<std::string_view> kTemplateAttributes;
extern const std::vector<std::string_view> kMetadataAttributes;
extern const std::vector<std::string_view> kParameterAttributes;

}  // namespace qbpeer
