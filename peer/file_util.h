// Small file helpers shared by the sandbox's stores.
#pragma once

#include <string>
#include <string_view>

namespace qbpeer {

// The text of an errno value.
std::string SystemError(int error);

// Writes all of `bytes` to `fd`; false with errno set when the file takes no more.
bool WriteAll(int fd, std::string_view bytes);

// Removes everything in `folder`, keeping the folder; what cannot be removed stays.
void EmptyFolder(const std::string& folder);

}  // namespace qbpeer
