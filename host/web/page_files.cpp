#include "host/web/page_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "qbwin/unique_fd.h"

namespace qbweb {

namespace {

constexpr std::size_t kMaxPageFile = 4 << 20;

const char* TypeOf(std::string_view name)
{
    static const std::array<std::pair<const char*, const char*>, 5> types = {{
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
    }};
    const auto dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0)
        return nullptr;
    const std::string_view stem = name.substr(0, dot);
    const bool plain = std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    for (const auto& [extension, type] : types) {
        if (plain && name.substr(dot) == extension)
            return type;
    }
    return nullptr;
}

}  // namespace

std::optional<PageFile> ReadPageFile(const std::string& pageDir, std::string_view name)
{
    const char* type = TypeOf(name);
    if (!type)
        return std::nullopt;
    const qbwin::UniqueFd dir(::open(pageDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return std::nullopt;
    const qbwin::UniqueFd file(
        ::openat(dir.get(), std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > kMaxPageFile)
        return std::nullopt;
    PageFile page{std::string(static_cast<std::size_t>(info.st_size), '\0'), type};
    std::size_t done = 0;
    while (done < page.body.size()) {
        const ssize_t n = ::read(file.get(), page.body.data() + done, page.body.size() - done);
        if (n <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return page;
}

}  // namespace qbweb
