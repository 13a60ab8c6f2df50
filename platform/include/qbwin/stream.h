// Streams: IStream over a global memory block, what image data is handed over in.
//
// CreateStreamOnHGlobal reads and writes the block's bytes in place, locking it only for
// each call, so the block may stay locked by its owner meanwhile. The stream starts at
// offset 0 and its size is the block's; writing past the end grows the block, which fails
// (STG_E_MEDIUMFULL) while someone else holds it locked, as a locked block never moves.
// A null block makes a new, empty one. With deleteOnRelease the block is freed with the
// stream; without it the block stays its owner's. Only Read, Write, Seek, SetSize and Stat
// are provided; the rest answer E_NOTIMPL. UI thread only, like the blocks.
#pragma once

#include <cstdint>

#include "qbwin/com.h"
#include "qbwin/global_memory.h"
#include "qbwin/time.h"

namespace qbwin {

using LARGE_INTEGER = std::int64_t;
using ULARGE_INTEGER = std::uint64_t;

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
inline constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);

struct STATSTG {
    LPOLESTR pwcsName = nullptr;
    DWORD type = 0;
    ULARGE_INTEGER cbSize = 0;
    FILETIME mtime{};
    FILETIME ctime{};
    FILETIME atime{};
    DWORD grfMode = 0;
    DWORD grfLocksSupported = 0;
    CLSID clsid{};
    DWORD grfStateBits = 0;
    DWORD reserved = 0;
};

extern const IID IID_ISequentialStream;
extern const IID IID_IStream;

class ISequentialStream : public IUnknown {
public:
    virtual HRESULT Read(void* buffer, ULONG bytes, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) = 0;

protected:
    ~ISequentialStream() = default;
};

class IStream : public ISequentialStream {
public:
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    virtual HRESULT CopyTo(IStream* to, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
    virtual HRESULT Stat(STATSTG* out, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** out) = 0;

protected:
    ~IStream() = default;
};

// E_POINTER for a null out, E_INVALIDARG for a stale block, E_OUTOFMEMORY.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** out);

}  // namespace qbwin
