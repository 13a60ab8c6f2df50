// The page's files, served only from the page folder itself: a plain name (letters, digits,
// '-', '_' and one extension of a kind the page uses), a regular file there and no link.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qbweb {

struct PageFile {
    std::string body;
    std::string contentType;
};

// Nothing for a name that is not a page file.
std::optional<PageFile> ReadPageFile(const std::string& pageDir, std::string_view name);

}  // namespace qbweb
