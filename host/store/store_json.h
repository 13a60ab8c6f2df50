// The mailbox document's pieces as JSON, and back. A value is written as its plain JSON form
// (text, number, true/false, a date as "YYYY-MM-DD HH:MM:SS") and read by the type its field
// or user property declares; a piece that does not fit gives false.
#pragma once

#include <nlohmann/json.hpp>

#include "host/store/records.h"

namespace qbhost {

nlohmann::json ValueToJson(const qbwin::Variant& value);
bool ValueFromJson(const nlohmann::json& json, qbwin::VARTYPE type, qbwin::Variant& value);

nlohmann::json ItemToJson(const ItemRecord& item);
bool ItemFromJson(const nlohmann::json& json, ItemRecord& item);

nlohmann::json EntryToJson(const EntryRecord& entry);
bool EntryFromJson(const nlohmann::json& json, EntryRecord& entry);

nlohmann::json GroupToJson(const GroupRecord& group);
bool GroupFromJson(const nlohmann::json& json, GroupRecord& group);

}  // namespace qbhost
