// A stream over a global memory block.
#include "qbwin/stream.h"

#include <algorithm>
#include <cstring>

#include "qbwin/com_object.h"

namespace qbwin {

namespace {

class GlobalStream final : public ComObject<IStream, IID_IStream> {
public:
    GlobalStream(HGLOBAL block, bool own) : block_(block), own_(own) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out && iid == IID_ISequentialStream) {
            *out = static_cast<ISequentialStream*>(this);
            AddRef();
            return S_OK;
        }
        return ComObject::QueryInterface(iid, out);
    }

    HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override
    {
        if (!buffer && bytes)
            return STG_E_INVALIDFUNCTION;
        const SIZE_T size = GlobalSize(block_);
        const ULONG count = position_ >= size ? 0 : static_cast<ULONG>(std::min<SIZE_T>(bytes, size - position_));
        if (count) {
            const Locked memory(block_);
            if (!memory.bytes)
                return E_HANDLE;
            std::memcpy(buffer, memory.bytes + position_, count);
        }
        position_ += count;
        if (read)
            *read = count;
        return count == bytes ? S_OK : S_FALSE;
    }

    HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!buffer && bytes)
            return STG_E_INVALIDFUNCTION;
        if (position_ + bytes > GlobalSize(block_)) {
            if (const HRESULT hr = SetSize(position_ + bytes); FAILED(hr))
                return hr;
        }
        if (bytes) {
            const Locked memory(block_);
            if (!memory.bytes)
                return E_HANDLE;
            std::memcpy(memory.bytes + position_, buffer, bytes);
        }
        position_ += bytes;
        if (written)
            *written = bytes;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        LARGE_INTEGER base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: break;
        case STREAM_SEEK_CUR: base = static_cast<LARGE_INTEGER>(position_); break;
        case STREAM_SEEK_END: base = static_cast<LARGE_INTEGER>(GlobalSize(block_)); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        if (base + move < 0)
            return STG_E_INVALIDFUNCTION;
        position_ = static_cast<ULARGE_INTEGER>(base + move);
        if (position)
            *position = position_;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        if (size == GlobalSize(block_))
            return S_OK;
        return GlobalReAlloc(block_, static_cast<SIZE_T>(size), GMEM_MOVEABLE) ? S_OK : STG_E_MEDIUMFULL;
    }

    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }  // nothing is held back from the block
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    HRESULT Stat(STATSTG* out, DWORD) override
    {
        if (!out)
            return STG_E_INVALIDFUNCTION;
        *out = STATSTG{};
        out->type = STGTY_STREAM;
        out->cbSize = GlobalSize(block_);
        return S_OK;
    }

private:
    ~GlobalStream() override
    {
        if (own_)
            GlobalFree(block_);
    }

    // The block's bytes for one call.
    struct Locked {
        explicit Locked(HGLOBAL block) : block(block), bytes(static_cast<BYTE*>(GlobalLock(block))) {}
        ~Locked()
        {
            if (bytes)
                GlobalUnlock(block);
        }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        HGLOBAL block;
        BYTE* bytes;
    };

    HGLOBAL block_;
    bool own_;
    ULARGE_INTEGER position_ = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!block) {
        block = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!block)
            return E_OUTOFMEMORY;
    } else {
        SetLastError(ERROR_SUCCESS);  // an empty block also has size 0
        if (GlobalSize(block) == 0 && GetLastError() == ERROR_INVALID_HANDLE)
            return E_INVALIDARG;
    }
    const ComPtr<IStream> stream(new GlobalStream(block, deleteOnRelease != 0));
    return stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(out));
}

}  // namespace qbwin
