#include "handle_table.h"

#include <algorithm>

#include "hive_model.h"

namespace qbwin::registry {

namespace {

// Values up to 0x7FFFFFFF: the predefined hives (0x8000000x) can never be hit.
constexpr std::uint32_t kIndexBits = 16;
constexpr std::uint32_t kMaxSlots = (1u << kIndexBits) - 1;
constexpr std::uint16_t kMaxGeneration = 0x7FFF;

HKEY Encode(std::uint32_t index, std::uint16_t generation)
{
    return HKEY{static_cast<std::uint32_t>(generation) << kIndexBits | (index + 1)};
}

bool IsBelow(const std::vector<std::string>& path, const std::vector<std::string>& top, bool withTop)
{
    if (path.size() < top.size() || (path.size() == top.size() && !withTop))
        return false;
    return std::equal(top.begin(), top.end(), path.begin(), NameEquals);
}

}  // namespace

HKEY HandleTable::Add(OpenKey key)
{
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.front();
        free_.pop_front();
    } else if (slots_.size() < kMaxSlots) {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        return HKEY{};
    }
    slots_[index].key = std::move(key);
    return Encode(index, slots_[index].generation);
}

OpenKey* HandleTable::Find(HKEY handle)
{
    const std::uint32_t low = handle.value & kMaxSlots;
    if (low == 0 || low > slots_.size())
        return nullptr;
    Slot& slot = slots_[low - 1];
    if (!slot.key || Encode(low - 1, slot.generation) != handle)
        return nullptr;
    return &*slot.key;
}

bool HandleTable::Remove(HKEY handle)
{
    if (!Find(handle))
        return false;
    const std::uint32_t index = (handle.value & kMaxSlots) - 1;
    Slot& slot = slots_[index];
    slot.key.reset();
    slot.generation = slot.generation == kMaxGeneration ? 1 : static_cast<std::uint16_t>(slot.generation + 1);
    free_.push_back(index);
    return true;
}

void HandleTable::MarkDeleted(Hive hive, const std::vector<std::string>& path, bool withKey)
{
    for (Slot& slot : slots_) {
        if (slot.key && slot.key->hive == hive && IsBelow(slot.key->path, path, withKey))
            slot.key->deleted = true;
    }
}

}  // namespace qbwin::registry
