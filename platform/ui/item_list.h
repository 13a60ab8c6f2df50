// The rows of a list box or of a combo box's list: texts with item data, kept sorted or in
// the order of insertion, and found by prefix or whole text without regard to case.
#pragma once

#include <string>
#include <vector>

#include "qbwin/text.h"
#include "qbwin/window.h"

namespace qbwin::detail {

class ItemList {
public:
    struct Item {
        std::string text;
        LPARAM data = 0;
    };

    int Count() const { return static_cast<int>(items_.size()); }
    bool Has(int index) const { return index >= 0 && index < Count(); }
    const Item& At(int index) const { return items_[static_cast<std::size_t>(index)]; }
    Item& At(int index) { return items_[static_cast<std::size_t>(index)]; }

    // Sorted: before the first item that compares greater, ignoring case.
    int Add(std::string text, bool sorted)
    {
        int at = Count();
        if (sorted) {
            at = 0;
            while (at < Count() && !text::LessNoCase(text, At(at).text))
                ++at;
        }
        return Insert(at, std::move(text));
    }

    // -1 appends; past the end fails with -1.
    int Insert(int index, std::string text)
    {
        if (index == -1)
            index = Count();
        if (index < 0 || index > Count())
            return -1;
        items_.insert(items_.begin() + index, Item{std::move(text), 0});
        return index;
    }

    bool Erase(int index)
    {
        if (!Has(index))
            return false;
        items_.erase(items_.begin() + index);
        return true;
    }

    void Clear() { items_.clear(); }

    // From the item after `start` (-1: from the first), wrapping to the top, as the
    // platform's find messages do; -1 when none matches.
    int Find(int start, std::string_view text, bool exact) const
    {
        for (int step = 1; step <= Count(); ++step) {
            const int index = ((start < 0 ? -1 : start) + step) % Count();
            const std::string& item = At(index).text;
            const bool matches = exact ? text::EqualsNoCase(item, text) : text::StartsWithNoCase(item, text);
            if (matches)
                return index;
        }
        return -1;
    }

private:
    std::vector<Item> items_;
};

}  // namespace qbwin::detail
