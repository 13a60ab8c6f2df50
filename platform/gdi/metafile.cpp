// Enhanced metafiles as opaque blocks of bytes.
#include <cstring>

#include "gdi_state.h"

namespace qbwin {

using namespace detail;

ObjectTable<MetafileObject>& detail::Metafiles()
{
    static ObjectTable<MetafileObject> table(HandleKind::EnhMetaFile);
    return table;
}

namespace {

HENHMETAFILE AddMetafile(MetafileObject metafile)
{
    const HENHMETAFILE handle{Metafiles().Add(std::move(metafile))};
    if (!handle)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return handle;
}

const MetafileObject* FindMetafile(HENHMETAFILE metafile)
{
    const MetafileObject* found = Metafiles().Find(metafile.value);
    if (!found)
        SetLastError(ERROR_INVALID_HANDLE);
    return found;
}

}  // namespace

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data)
{
    if (size == 0 || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    return AddMetafile(MetafileObject{std::vector<BYTE>(data, data + size)});
}

UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data)
{
    const MetafileObject* found = FindMetafile(metafile);
    if (!found)
        return 0;
    const auto bytes = static_cast<UINT>(found->bytes.size());
    if (!data)
        return bytes;
    if (size < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, found->bytes.data(), bytes);
    return bytes;
}

HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const char* file)
{
    const MetafileObject* found = FindMetafile(metafile);
    if (!found)
        return {};
    if (file) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return {};
    }
    return AddMetafile(*found);
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile)
{
    if (!Metafiles().Take(metafile.value)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

}  // namespace qbwin
