#include "settings/ServerChoice.h"

#include "qbwin/text.h"
#include "settings/CfgBase.h"

std::string StoredServerLabel(CCfgBase& config)
{
    std::string label = "sandbox";
    config.GetString("Server", label);
    return label;
}

int ServerEntryFor(const std::vector<std::string>& items, std::string_view label)
{
    const std::size_t count = items.size();
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t i = step % count;
        if (qbwin::text::StartsWithNoCase(items[i], label))
            return static_cast<int>(i);
    }
    return -1;
}
