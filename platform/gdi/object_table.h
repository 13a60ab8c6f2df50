// A table of objects named by checked handles (see qbwin/handles.h): the kind in the top
// four bits, a 12-bit generation, the slot index + 1 in the low 16 bits. A slot's generation
// moves on when its object goes, and freed slots are reused oldest first, so a stale handle
// stays stale for as long as possible. Shared by the memory blocks, the GDI objects and the
// loaded resources; used on the UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "qbwin/handles.h"

namespace qbwin::detail {

template <typename T>
class ObjectTable {
public:
    explicit ObjectTable(HandleKind kind) : kind_(kind) {}

    // 0 when the table is full.
    std::uint32_t Add(T object)
    {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.front();
            free_.pop_front();
        } else if (slots_.size() < kMaxSlots) {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.emplace_back();
        } else {
            return 0;
        }
        slots_[index].object = std::move(object);
        return Encode(index, slots_[index].generation);
    }

    // Null for a null, stale or foreign handle.
    T* Find(std::uint32_t handle)
    {
        const std::uint32_t low = handle & kMaxSlots;
        if (low == 0 || low > slots_.size())
            return nullptr;
        Slot& slot = slots_[low - 1];
        if (!slot.object || Encode(low - 1, slot.generation) != handle)
            return nullptr;
        return &*slot.object;
    }

    // The object, removed from the table; nothing for a stale handle.
    std::optional<T> Take(std::uint32_t handle)
    {
        T* found = Find(handle);
        if (!found)
            return std::nullopt;
        std::optional<T> out(std::move(*found));
        const std::uint32_t index = (handle & kMaxSlots) - 1;
        Slot& slot = slots_[index];
        slot.object.reset();
        slot.generation = slot.generation == kMaxGeneration ? 1 : static_cast<std::uint16_t>(slot.generation + 1);
        free_.push_back(index);
        return out;
    }

    // Calls use(handle, object) for every live object.
    template <typename Use>
    void ForEach(Use use)
    {
        for (std::uint32_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].object)
                use(Encode(i, slots_[i].generation), *slots_[i].object);
        }
    }

private:
    static constexpr std::uint32_t kMaxSlots = 0xFFFF;
    static constexpr std::uint16_t kMaxGeneration = 0xFFF;

    struct Slot {
        std::uint16_t generation = 1;
        std::optional<T> object;
    };

    std::uint32_t Encode(std::uint32_t index, std::uint16_t generation) const
    {
        return static_cast<std::uint32_t>(kind_) << 28 | std::uint32_t{generation} << 16 | (index + 1);
    }

    HandleKind kind_;
    std::vector<Slot> slots_;
    std::deque<std::uint32_t> free_;
};

}  // namespace qbwin::detail
