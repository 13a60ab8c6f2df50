#include "ClipBack.h"

#include "GlobalBlock.h"
#include "qbwin/gdi.h"

using namespace qbwin;

namespace {

constexpr int kFormatNameChars = 100;

bool IsMetafileFormat(UINT format) { return format == CF_ENHMETAFILE || format == CF_DSPENHMETAFILE; }

// Formats whose data cannot be kept: handles of other kinds than memory blocks and
// metafiles, or data that means something only to its owner.
bool IsKeptFormat(UINT format)
{
    switch (format) {
    case CF_BITMAP:
    case CF_METAFILEPICT:
    case CF_PALETTE:
    case CF_OWNERDISPLAY:
    case CF_DSPBITMAP:
    case CF_DSPMETAFILEPICT:
        return false;
    default:
        return !(format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) &&
               !(format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST);
    }
}

HANDLE CopyData(UINT format, HANDLE data)
{
    if (IsMetafileFormat(format))
        return CopyEnhMetaFile(HENHMETAFILE(data), nullptr);
    return CopyGlobalBlock(HGLOBAL(data));
}

void FreeData(UINT format, HANDLE data)
{
    if (IsMetafileFormat(format))
        DeleteEnhMetaFile(HENHMETAFILE(data));
    else
        GlobalFree(HGLOBAL(data));
}

}  // namespace

CClipBack::CClipBack() { Save(); }

CClipBack::~CClipBack() { Clear(); }

void CClipBack::Save()
{
    const CClipboardOpen clipboard;
    if (!clipboard)
        return;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        if (!IsKeptFormat(format))
            continue;
        const HANDLE data = GetClipboardData(format);
        if (!data)
            continue;
        CClipData record;
        record.format = format;
        if (format > CF_ENHMETAFILE) {
            char name[kFormatNameChars] = {};
            if (GetClipboardFormatName(format, name, kFormatNameChars) > 0)
                record.name = name;
        }
        record.data = CopyData(format, data);
        if (record.data)
            m_records.push_back(std::move(record));
    }
}

bool CClipBack::Restore()
{
    const CClipboardOpen clipboard;
    if (!clipboard || !EmptyClipboard())
        return false;
    for (const CClipData& record : m_records) {
        UINT format = record.format;
        if (!record.name.empty()) {
            if (const UINT now = RegisterClipboardFormat(record.name))
                format = now;
        }
        // The clipboard owns what it takes; a refused copy is still ours.
        if (!SetClipboardData(format, record.data))
            FreeData(record.format, record.data);
    }
    m_records.clear();
    return true;
}

void CClipBack::Clear()
{
    for (const CClipData& record : m_records)
        FreeData(record.format, record.data);
    m_records.clear();
}
