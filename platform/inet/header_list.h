// The request's own header fields, in the order they were added, with the platform's
// rules for a field that is already present.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qbwin/errors.h"

namespace qbwin::inet::detail {

class HeaderList {
public:
    // Applies every line of the block; returns the first failure or ERROR_SUCCESS.
    LONG Add(std::string_view block, DWORD flags);

    bool Has(std::string_view name) const;

    // "Name: value" lines as curl takes them ("Name;" sends an empty value).
    std::vector<std::string> Lines() const;

private:
    LONG AddField(std::string name, std::string value, DWORD flags);

    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace qbwin::inet::detail
