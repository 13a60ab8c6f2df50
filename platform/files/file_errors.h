// errno to the platform's file error codes, shared by the files module's sources.
#pragma once

#include <cerrno>

#include "qbwin/files.h"

namespace qbwin::files_detail {

// An open or create that failed. ENOENT names the file when it had to exist, its folder when
// the file could have been created.
inline LONG OpenError(int err, bool mayCreate)
{
    switch (err) {
    case ENOENT: return mayCreate ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_ACCESS_DENIED;  // EACCES, EPERM, EROFS, EISDIR, ELOOP (a link) ...
    }
}

inline LONG WriteError(int err)
{
    return err == ENOSPC || err == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}

}  // namespace qbwin::files_detail
