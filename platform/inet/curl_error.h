#pragma once

#include <curl/curl.h>

#include "qbwin/errors.h"

namespace qbwin::inet::detail {

// The platform's error for a failed transfer; the easy handle tells certificate
// failures apart by the verification result.
DWORD ErrorFromCurl(CURLcode code, CURL* easy);

}  // namespace qbwin::inet::detail
