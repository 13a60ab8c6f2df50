// Whole-file writes that survive a crash: a file is either its old or its new content, never
// a mix, because the new one is written beside it, flushed to the disk and renamed over it.
#pragma once

#include <string>
#include <string_view>

#include "qbwin/errors.h"

namespace qbhost {

// Errors are the platform's codes as HRESULTs.
qbwin::HRESULT WriteFileAtomically(const std::string& path, std::string_view bytes);
qbwin::HRESULT ReadWholeFile(const std::string& path, std::string& bytes);
// A new file in dir named "<8 hex digits>-<name>", created exclusively with the bytes of
// source; its name (without dir) in created.
qbwin::HRESULT CopyIntoFolder(const std::string& source, const std::string& dir, std::string_view name,
                              std::string& created);
qbwin::HRESULT WriteNewFile(const std::string& path, std::string_view bytes);
// errno as the platform's error.
qbwin::HRESULT ErrnoResult(int error);

}  // namespace qbhost
