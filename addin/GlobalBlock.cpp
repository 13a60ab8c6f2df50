#include "GlobalBlock.h"

#include <cstring>

using namespace qbwin;

HGLOBAL CopyGlobalBlock(HGLOBAL source)
{
    const SIZE_T size = GlobalSize(source);
    if (size == 0)
        return HGLOBAL{};
    const HGLOBAL copy = GlobalAlloc(GHND | GMEM_SHARE, size);
    if (!copy)
        return HGLOBAL{};
    {
        const CGlobalLock from(source), to(copy);
        if (from.Get() && to.Get()) {
            std::memcpy(to.Get(), from.Get(), size);
            return copy;
        }
    }
    GlobalFree(copy);
    return HGLOBAL{};
}
