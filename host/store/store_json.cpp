#include "host/store/store_json.h"

#include "host/store/dates.h"
#include "host/store/item_schema.h"

namespace qbhost {

using qbwin::FAILED;
using qbwin::SUCCEEDED;

using nlohmann::json;
using qbwin::Variant;

namespace {

std::string Text(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

qbwin::LONG Number(const json& object, const char* key, qbwin::LONG fallback = 0)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<qbwin::LONG>() : fallback;
}

json AttachmentToJson(const AttachmentRecord& a)
{
    return {{"FileName", a.fileName}, {"DisplayName", a.displayName}, {"Type", a.type},
            {"Position", a.position}, {"File", a.file}};
}

json RecipientToJson(const RecipientRecord& r)
{
    return {{"Name", r.name}, {"Type", r.type}, {"Resolved", r.resolved}, {"Entry", EntryToJson(r.entry)}};
}

bool RecipientFromJson(const json& j, RecipientRecord& r)
{
    r.name = Text(j, "Name");
    r.type = Number(j, "Type", kTo);
    r.resolved = j.value("Resolved", false);
    const auto entry = j.find("Entry");
    return entry == j.end() || EntryFromJson(*entry, r.entry);
}

}  // namespace

json ValueToJson(const Variant& value)
{
    const qbwin::VARIANT& v = value.Get();
    switch (v.vt) {
    case qbwin::VT_BSTR: return qbwin::BstrToUtf8(v.bstrVal);
    case qbwin::VT_I4: return v.lVal;
    case qbwin::VT_BOOL: return v.boolVal != qbwin::VARIANT_FALSE;
    case qbwin::VT_R8: return v.dblVal;
    case qbwin::VT_DATE: return DateToText(v.date);
    default: return nullptr;
    }
}

bool ValueFromJson(const json& j, qbwin::VARTYPE type, Variant& value)
{
    switch (type) {
    case qbwin::VT_BSTR:
        if (!j.is_string())
            return false;
        value = Variant::String(j.get<std::string>());
        return true;
    case qbwin::VT_I4:
        if (!j.is_number_integer())
            return false;
        value = Variant::I4(j.get<qbwin::LONG>());
        return true;
    case qbwin::VT_BOOL:
        if (!j.is_boolean())
            return false;
        value = Variant::Bool(j.get<bool>());
        return true;
    case qbwin::VT_R8: {
        if (!j.is_number())
            return false;
        qbwin::VARIANT raw{};
        raw.vt = qbwin::VT_R8;
        raw.dblVal = j.get<double>();
        value = Variant::Attach(raw);
        return true;
    }
    case qbwin::VT_DATE: {
        const auto date = j.is_string() ? DateFromText(j.get<std::string>()) : std::nullopt;
        if (!date)
            return false;
        value = Variant::Date(*date);
        return true;
    }
    default: return false;
    }
}

json EntryToJson(const EntryRecord& e)
{
    return {{"Name", e.name}, {"AddressType", e.type}, {"Address", e.address}, {"EntryID", e.entryId},
            {"DisplayType", e.displayType}};
}

bool EntryFromJson(const json& j, EntryRecord& e)
{
    if (!j.is_object())
        return false;
    e.name = Text(j, "Name");
    e.type = Text(j, "AddressType");
    e.address = Text(j, "Address");
    e.entryId = Text(j, "EntryID");
    e.displayType = Number(j, "DisplayType", kUser);
    return true;
}

json ItemToJson(const ItemRecord& item)
{
    json properties = json::object();
    for (const auto& [name, value] : item.properties)
        properties[name] = ValueToJson(value);
    json user = json::array();
    for (const UserPropertyRecord& p : item.userProperties)
        user.push_back({{"Name", p.name}, {"Type", p.type}, {"Value", ValueToJson(p.value)}});
    json recipients = json::array();
    for (const RecipientRecord& r : item.recipients)
        recipients.push_back(RecipientToJson(r));
    json attachments = json::array();
    for (const AttachmentRecord& a : item.attachments)
        attachments.push_back(AttachmentToJson(a));
    json out = {{"EntryID", item.entryId}, {"Class", item.itemClass}, {"Properties", properties}};
    if (!recipients.empty())
        out["Recipients"] = recipients;
    if (!user.empty())
        out["UserProperties"] = user;
    if (!attachments.empty())
        out["Attachments"] = attachments;
    return out;
}

bool ItemFromJson(const json& j, ItemRecord& item)
{
    if (!j.is_object())
        return false;
    item.itemClass = Number(j, "Class", kClassMail);
    item.entryId = Text(j, "EntryID");
    if (FieldsOf(item.itemClass).empty() || item.entryId.empty())
        return false;
    const json properties = j.value("Properties", json::object());
    for (const auto& [name, value] : properties.items()) {
        const FieldDef* field = FindField(item.itemClass, name);
        Variant stored;
        // A value null is an empty one; a field this host does not know is kept out.
        if (!field || value.is_null())
            continue;
        if (!ValueFromJson(value, field->type, stored))
            return false;
        item.properties[std::string(field->name)] = std::move(stored);
    }
    for (const json& r : j.value("Recipients", json::array())) {
        RecipientRecord recipient;
        if (!RecipientFromJson(r, recipient))
            return false;
        recipient.key = item.nextRecipientKey++;
        item.recipients.push_back(std::move(recipient));
    }
    for (const json& p : j.value("UserProperties", json::array())) {
        UserPropertyRecord property{Text(p, "Name"), Number(p, "Type", 1), {}};
        const auto value = p.find("Value");
        if (property.name.empty() || value == p.end() ||
            !ValueFromJson(*value, ValueTypeOfUserProperty(property.type), property.value))
            return false;
        item.userProperties.push_back(std::move(property));
    }
    for (const json& a : j.value("Attachments", json::array())) {
        AttachmentRecord attachment{Text(a, "FileName"), Text(a, "DisplayName"), Number(a, "Type", 1),
                                    Number(a, "Position"), Text(a, "File")};
        if (attachment.file.empty() || attachment.file.find('/') != std::string::npos ||
            attachment.file.find("..") != std::string::npos)
            return false;
        item.attachments.push_back(std::move(attachment));
    }
    return true;
}

json GroupToJson(const GroupRecord& group)
{
    json shortcuts = json::array();
    for (const ShortcutRecord& s : group.shortcuts)
        shortcuts.push_back({{"Name", s.name}, {s.folderTarget ? "Folder" : "Target", s.target}, {"Icon", s.icon}});
    return {{"Name", group.name}, {"ViewType", group.viewType}, {"Shortcuts", shortcuts}};
}

bool GroupFromJson(const json& j, GroupRecord& group)
{
    if (!j.is_object())
        return false;
    group.name = Text(j, "Name");
    group.viewType = Number(j, "ViewType");
    for (const json& s : j.value("Shortcuts", json::array())) {
        const bool folder = s.contains("Folder");
        group.shortcuts.push_back({Text(s, "Name"), Text(s, folder ? "Folder" : "Target"), folder, Text(s, "Icon")});
    }
    return true;
}

}  // namespace qbhost
