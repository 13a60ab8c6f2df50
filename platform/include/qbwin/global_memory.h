// Global memory blocks: what the clipboard holds and what data is handed over in. A block is
// named by a checked handle (qbwin/handles.h), so a freed block gives ERROR_INVALID_HANDLE,
// never undefined behaviour. Moveable blocks count their locks, fixed ones always have a
// lock count of 0, as on the platform; every block is zero-filled when made. A locked block
// never moves: growing it beyond its room fails instead of leaving the lock's pointer
// dangling. UI thread only.
#pragma once

#include <cstddef>

#include "qbwin/errors.h"
#include "qbwin/handles.h"
#include "qbwin/window.h"

namespace qbwin {

using SIZE_T = std::size_t;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_NOCOMPACT = 0x0010;
inline constexpr UINT GMEM_NODISCARD = 0x0020;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_MODIFY = 0x0080;
inline constexpr UINT GMEM_DISCARDABLE = 0x0100;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT GMEM_DDESHARE = GMEM_SHARE;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Null on failure: ERROR_INVALID_PARAMETER for unknown flags, ERROR_NOT_ENOUGH_MEMORY.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null (and the handle still valid) on failure; GMEM_MODIFY is not provided.
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
// Null on success; the handle back, with ERROR_INVALID_HANDLE, for a stale one.
HGLOBAL GlobalFree(HGLOBAL block);
// The block's bytes until its last unlock; null for a stale handle.
void* GlobalLock(HGLOBAL block);
// Nonzero while still locked; 0 with ERROR_SUCCESS at the last unlock, 0 with
// ERROR_NOT_LOCKED for a block that was not locked.
BOOL GlobalUnlock(HGLOBAL block);
// 0 with ERROR_INVALID_HANDLE for a stale handle.
SIZE_T GlobalSize(HGLOBAL block);

// Live blocks, for tests that prove nothing leaked.
std::size_t GlobalBlockCount();

}  // namespace qbwin
