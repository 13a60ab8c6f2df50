#include "hive_model.h"

#include <algorithm>
#include <utility>

namespace qbwin::registry {

namespace {

unsigned char Upper(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

}  // namespace

bool NameLess::operator()(std::string_view a, std::string_view b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Upper(x) < Upper(y); });
}

bool NameEquals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

KeyNode* KeyNode::Subkey(std::string_view name) const
{
    const auto it = subkeys.find(name);
    return it == subkeys.end() ? nullptr : it->second.get();
}

KeyNode& KeyNode::AddSubkey(std::string_view name)
{
    auto it = subkeys.find(name);
    if (it == subkeys.end())
        it = subkeys.emplace(std::string(name), std::make_unique<KeyNode>()).first;
    return *it->second;
}

const RegValue* KeyNode::Value(std::string_view name) const
{
    const auto it = std::find_if(values.begin(), values.end(),
                                 [name](const RegValue& v) { return NameEquals(v.name, name); });
    return it == values.end() ? nullptr : &*it;
}

RegValue* KeyNode::Value(std::string_view name)
{
    return const_cast<RegValue*>(std::as_const(*this).Value(name));
}

void KeyNode::SetValue(std::string_view name, DWORD type, std::string data)
{
    if (RegValue* existing = Value(name)) {
        existing->type = type;
        existing->data = std::move(data);
        return;
    }
    values.push_back({std::string(name), type, std::move(data)});
}

bool KeyNode::RemoveValue(std::string_view name)
{
    const auto it = std::find_if(values.begin(), values.end(),
                                 [name](const RegValue& v) { return NameEquals(v.name, name); });
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}

bool operator==(const KeyNode& a, const KeyNode& b)
{
    if (a.keyClass != b.keyClass || a.values != b.values || a.subkeys.size() != b.subkeys.size())
        return false;
    return std::equal(a.subkeys.begin(), a.subkeys.end(), b.subkeys.begin(), [](const auto& x, const auto& y) {
        return x.first == y.first && *x.second == *y.second;
    });
}

KeyNode* FindKey(KeyNode& root, const std::vector<std::string>& path)
{
    return const_cast<KeyNode*>(FindKey(std::as_const(root), path));
}

const KeyNode* FindKey(const KeyNode& root, const std::vector<std::string>& path)
{
    const KeyNode* node = &root;
    for (const std::string& name : path) {
        node = node->Subkey(name);
        if (!node)
            return nullptr;
    }
    return node;
}

}  // namespace qbwin::registry
