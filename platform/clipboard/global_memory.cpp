#include "qbwin/global_memory.h"

#include <new>
#include <vector>

#include "../gdi/object_table.h"
#include "global_internal.h"

namespace qbwin {

namespace {

constexpr UINT kKnownFlags = GMEM_MOVEABLE | GMEM_NOCOMPACT | GMEM_NODISCARD | GMEM_ZEROINIT | GMEM_DISCARDABLE |
                             GMEM_SHARE;

struct Block {
    std::vector<std::byte> bytes;
    bool moveable = false;
    int locks = 0;
};

detail::ObjectTable<Block>& Blocks()
{
    static detail::ObjectTable<Block> table(HandleKind::Global);
    return table;
}

Block* FindBlock(HGLOBAL handle)
{
    Block* block = Blocks().Find(handle.value);
    if (!block)
        SetLastError(ERROR_INVALID_HANDLE);
    return block;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (flags & ~kKnownFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    Block block;
    block.moveable = (flags & GMEM_MOVEABLE) != 0;
    try {
        block.bytes.resize(bytes);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return {};
    }
    const HGLOBAL handle{Blocks().Add(std::move(block))};
    if (!handle)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T bytes, UINT flags)
{
    if (flags & ~kKnownFlags) {
        SetLastError(flags & GMEM_MODIFY ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return {};
    }
    Block* block = FindBlock(handle);
    if (!block)
        return {};
    if (block->locks > 0 && bytes > block->bytes.capacity()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return {};
    }
    try {
        block->bytes.resize(bytes);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return {};
    }
    return handle;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    if (!Blocks().Take(handle.value)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    return {};
}

void* GlobalLock(HGLOBAL handle)
{
    Block* block = FindBlock(handle);
    if (!block)
        return nullptr;
    if (block->moveable)
        ++block->locks;
    // A block of no bytes still answers a pointer of its own, never null.
    if (block->bytes.capacity() == 0)
        block->bytes.reserve(1);
    return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    Block* block = FindBlock(handle);
    if (!block)
        return 0;
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return 0;
    }
    if (--block->locks > 0)
        return 1;
    SetLastError(ERROR_SUCCESS);
    return 0;
}

SIZE_T GlobalSize(HGLOBAL handle)
{
    const Block* block = FindBlock(handle);
    return block ? block->bytes.size() : 0;
}

bool detail::IsLiveBlock(HGLOBAL handle) { return Blocks().Find(handle.value) != nullptr; }

std::size_t GlobalBlockCount()
{
    std::size_t count = 0;
    Blocks().ForEach([&count](std::uint32_t, const Block&) { ++count; });
    return count;
}

}  // namespace qbwin
