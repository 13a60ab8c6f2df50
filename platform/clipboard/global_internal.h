// What the clipboard needs of the memory blocks beyond their public calls.
#pragma once

#include "qbwin/global_memory.h"

namespace qbwin::detail {

bool IsLiveBlock(HGLOBAL block);

}  // namespace qbwin::detail
