// MAPI memory: each first block keeps the blocks linked to it, so one MAPIFreeBuffer frees a
// whole structure however it was built. Blocks are known by their address, so a stray or
// repeated free is refused instead of corrupting the heap.
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "qbwin/mapi.h"

namespace qbwin {

namespace {

using Bytes = std::unique_ptr<std::byte[]>;

struct Chain {
    Bytes first;
    std::vector<Bytes> linked;
};

struct Heap {
    std::unordered_map<void*, Chain> chains;
    std::optional<std::size_t> successesLeft;
};

Heap& TheHeap()
{
    static Heap heap;
    return heap;
}

// Zero-filled, so a caller that forgets a field reads zero, never old data.
SCODE NewBytes(ULONG size, Bytes& out)
{
    Heap& heap = TheHeap();
    if (heap.successesLeft) {
        if (*heap.successesLeft == 0)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        --*heap.successesLeft;
    }
    out.reset(new (std::nothrow) std::byte[size == 0 ? 1 : size]());
    return out ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
}

}  // namespace

SCODE MAPIAllocateBuffer(ULONG size, void** buffer)
{
    if (!buffer)
        return MAPI_E_INVALID_PARAMETER;
    *buffer = nullptr;
    Chain chain;
    if (const SCODE sc = NewBytes(size, chain.first); FAILED(sc))
        return sc;
    void* const address = chain.first.get();
    TheHeap().chains.emplace(address, std::move(chain));
    *buffer = address;
    return S_OK;
}

SCODE MAPIAllocateMore(ULONG size, void* first, void** buffer)
{
    if (!buffer)
        return MAPI_E_INVALID_PARAMETER;
    *buffer = nullptr;
    const auto chain = TheHeap().chains.find(first);
    if (chain == TheHeap().chains.end())
        return MAPI_E_INVALID_PARAMETER;
    Bytes block;
    if (const SCODE sc = NewBytes(size, block); FAILED(sc))
        return sc;
    *buffer = block.get();
    chain->second.linked.push_back(std::move(block));
    return S_OK;
}

ULONG MAPIFreeBuffer(void* buffer)
{
    if (!buffer)
        return S_OK;
    return TheHeap().chains.erase(buffer) == 1 ? S_OK : static_cast<ULONG>(MAPI_E_INVALID_PARAMETER);
}

void FreeProws(LPSRowSet rows)
{
    if (!rows)
        return;
    for (ULONG i = 0; i < rows->cRows; ++i)
        MAPIFreeBuffer(rows->aRow[i].lpProps);
    MAPIFreeBuffer(rows);
}

void FreePadrlist(LPADRLIST list)
{
    if (!list)
        return;
    for (ULONG i = 0; i < list->cEntries; ++i)
        MAPIFreeBuffer(list->aEntries[i].rgPropVals);
    MAPIFreeBuffer(list);
}

namespace mapi {

std::size_t LiveBufferCount() { return TheHeap().chains.size(); }

void FailAllocationsAfter(std::optional<std::size_t> successes) { TheHeap().successesLeft = successes; }

}  // namespace mapi

}  // namespace qbwin
