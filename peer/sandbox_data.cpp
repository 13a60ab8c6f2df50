#include "peer/sandbox_data.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace qbpeer {

const std::vector<std::string_view> kTemplateAttributes = {
    "Id", "Name", "Description", "Tag", "CreationDate", "Accessibility", "Owner",
    "ImmediatePresentment", "PasswordRequired", "DocumentTemplateType"};
const std::vector<std::string_view> kMetadataAttributes = {
    "Name", "Tag", "Description", "CreationDate", "Accessibility", "Owner"};
const std::vector<std::string_view> kParameterAttributes = {
    "Name", "Prompt", "Tag", "Required", "DefaultValue", "Regex", "ValidationMessage"};

namespace {

using nlohmann::json;

// Thrown only inside this file, to give the loader one place that turns a fault into text.
struct DataError {
    std::string text;
};

bool Known(const std::vector<std::string_view>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Text fields stay text; a flag may be written as a JSON boolean and is then sent as
// "true"/"false", the service's own spelling.
std::string FieldText(const json& value, const std::string& where)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    throw DataError{where + ": must be a text or a boolean"};
}

// The object's fields in the service's order; a name the service does not know is a typo.
Attributes ReadAttributes(const json& object, const std::vector<std::string_view>& order,
                          const std::string& where, const char* nested = nullptr)
{
    if (!object.is_object())
        throw DataError{where + ": must be an object"};
    for (const auto& [name, value] : object.items()) {
        if (!Known(order, name) && !(nested && name == nested))
            throw DataError{where + ": unknown field \"" + name + "\""};
    }
    Attributes attributes;
    for (const std::string_view name : order) {
        const auto it = object.find(name);
        if (it != object.end())
            attributes.emplace_back(name, FieldText(*it, where + "." + std::string(name)));
    }
    return attributes;
}

std::string Text(const json& object, const char* name, const std::string& where)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        throw DataError{where + ": \"" + name + "\" must be a text"};
    return it->get<std::string>();
}

const json& List(const json& object, const char* name, const std::string& where)
{
    static const json empty = json::array();
    const auto it = object.find(name);
    if (it == object.end())
        return empty;
    if (!it->is_array())
        throw DataError{where + ": \"" + name + "\" must be a list"};
    return *it;
}

TemplateRecord ReadTemplate(const json& object, const std::string& where)
{
    TemplateRecord record;
    record.attributes = ReadAttributes(object, kTemplateAttributes, where, "Parameters");
    record.id = record.Attribute("Id");
    if (record.id.empty())
        throw DataError{where + ": \"Id\" is missing or empty"};
    const json& parameters = List(object, "Parameters", where);
    for (std::size_t i = 0; i < parameters.size(); ++i)
        record.parameters.push_back(ReadAttributes(
            parameters[i], kParameterAttributes, where + ".Parameters[" + std::to_string(i) + "]"));
    return record;
}

Account ReadAccount(const json& object, const std::string& where)
{
    if (!object.is_object())
        throw DataError{where + ": must be an object"};
    Account account;
    account.userName = Text(object, "UserName", where);
    account.contextIdentifier = Text(object, "ContextIdentifier", where);
    for (const json& id : List(object, "Templates", where)) {
        if (!id.is_string())
            throw DataError{where + ".Templates: template ids must be texts"};
        account.templates.push_back(id.get<std::string>());
    }
    return account;
}

int ReadRules(const json& root)
{
    const auto it = root.find("Rules");
    if (it == root.end())
        return -1;
    if (!it->is_object())
        throw DataError{"\"Rules\" must be an object"};
    for (const auto& [name, value] : it->items()) {
        if (name != "CompleteAfterChecks")
            throw DataError{"Rules: unknown field \"" + name + "\""};
        if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 1000000)
            throw DataError{"Rules.CompleteAfterChecks: must be a count from 0 to 1000000"};
    }
    return it->value("CompleteAfterChecks", -1);
}

void CheckReferences(const SandboxData& data)
{
    for (const Account& account : data.accounts) {
        for (const std::string& id : account.templates) {
            const bool exists = std::any_of(data.templates.begin(), data.templates.end(),
                                            [&](const TemplateRecord& t) { return t.id == id; });
            if (!exists)
                throw DataError{"account \"" + account.userName + "\" names unknown template \"" + id + "\""};
        }
    }
}

}  // namespace

const std::string& TemplateRecord::Attribute(std::string_view name) const
{
    static const std::string none;
    for (const auto& [key, value] : attributes) {
        if (key == name)
            return value;
    }
    return none;
}

SandboxData SandboxData::FromJson(std::string_view text, std::string& error)
{
    error.clear();
    SandboxData data;
    try {
        const json root = json::parse(text);
        if (!root.is_object())
            throw DataError{"the top level must be an object"};
        const json& accounts = List(root, "Accounts", "top level");
        for (std::size_t i = 0; i < accounts.size(); ++i)
            data.accounts.push_back(ReadAccount(accounts[i], "Accounts[" + std::to_string(i) + "]"));
        const json& templates = List(root, "Templates", "top level");
        for (std::size_t i = 0; i < templates.size(); ++i)
            data.templates.push_back(ReadTemplate(templates[i], "Templates[" + std::to_string(i) + "]"));
        data.completeAfterChecks = ReadRules(root);
        CheckReferences(data);
    } catch (const json::exception& e) {
        error = e.what();
        return {};
    } catch (const DataError& e) {
        error = e.text;
        return {};
    }
    return data;
}

SandboxData SandboxData::FromFile(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    SandboxData data = FromJson(text.str(), error);
    if (!error.empty())
        error = path + ": " + error;
    return data;
}

const Account* SandboxData::FindAccount(std::string_view userName, std::string_view contextIdentifier) const
{
    for (const Account& account : accounts) {
        if (account.userName == userName && account.contextIdentifier == contextIdentifier)
            return &account;
    }
    return nullptr;
}

std::vector<const TemplateRecord*> SandboxData::TemplatesOf(const Account& account) const
{
    std::vector<const TemplateRecord*> result;
    for (const TemplateRecord& record : templates) {
        if (account.templates.empty() ||
            std::find(account.templates.begin(), account.templates.end(), record.id) != account.templates.end())
            result.push_back(&record);
    }
    return result;
}

const TemplateRecord* SandboxData::FindTemplate(const Account& account, std::string_view id) const
{
    for (const TemplateRecord* record : TemplatesOf(account)) {
        if (record->id == id)
            return record;
    }
    return nullptr;
}

}  // namespace qbpeer
