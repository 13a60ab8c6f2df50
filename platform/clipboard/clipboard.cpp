// The process's one clipboard: its opener, its formats in the order they were set, and the
// registered format names.
#include "qbwin/clipboard.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "global_internal.h"
#include "qbwin/gdi.h"
#include "qbwin/text.h"

namespace qbwin {

namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kLastRegistered = 0xFFFF;

struct Entry {
    UINT format = 0;
    HANDLE data;
};

struct Clipboard {
    bool open = false;
    HWND opener{};
    std::thread::id openerThread;
    HWND owner{};
    std::vector<Entry> entries;
    std::vector<std::string> registered;  // format kFirstRegistered + i

    static Clipboard& Instance()
    {
        static Clipboard clipboard;
        return clipboard;
    }

    bool OpenedByCaller() const { return open && openerThread == std::this_thread::get_id(); }
};

// The handle kind that a format's data must be.
HandleKind KindFor(UINT format)
{
    switch (format) {
    case CF_BITMAP:
    case CF_DSPBITMAP: return HandleKind::Bitmap;
    case CF_PALETTE: return HandleKind::Palette;
    case CF_ENHMETAFILE:
    case CF_DSPENHMETAFILE: return HandleKind::EnhMetaFile;
    default: return HandleKind::Global;
    }
}

bool IsLive(HANDLE data)
{
    switch (KindOf(data.value)) {
    case HandleKind::Global: return detail::IsLiveBlock(HGLOBAL(data));
    case HandleKind::Bitmap: return GetObjectType(data) == OBJ_BITMAP;
    case HandleKind::Palette: return GetObjectType(data) == OBJ_PAL;
    case HandleKind::EnhMetaFile: return GetObjectType(data) == OBJ_ENHMETAFILE;
    default: return false;
    }
}

void Free(HANDLE data)
{
    switch (KindOf(data.value)) {
    case HandleKind::Global: GlobalFree(HGLOBAL(data)); break;
    case HandleKind::Bitmap:
    case HandleKind::Palette: DeleteObject(HGDIOBJ(data)); break;
    case HandleKind::EnhMetaFile: DeleteEnhMetaFile(HENHMETAFILE(data)); break;
    default: break;
    }
}

// The caller must have the clipboard open; else ERROR_CLIPBOARD_NOT_OPEN.
Clipboard* Opened()
{
    Clipboard& clipboard = Clipboard::Instance();
    if (!clipboard.OpenedByCaller()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    return &clipboard;
}

std::vector<Entry>::iterator FindEntry(Clipboard& clipboard, UINT format)
{
    return std::find_if(clipboard.entries.begin(), clipboard.entries.end(),
                        [format](const Entry& e) { return e.format == format; });
}

}  // namespace

BOOL OpenClipboard(HWND owner)
{
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Clipboard& clipboard = Clipboard::Instance();
    if (clipboard.open && !(clipboard.OpenedByCaller() && clipboard.opener == owner)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    clipboard.open = true;
    clipboard.opener = owner;
    clipboard.openerThread = std::this_thread::get_id();
    return 1;
}

BOOL CloseClipboard()
{
    Clipboard* clipboard = Opened();
    if (!clipboard)
        return 0;
    clipboard->open = false;
    clipboard->opener = HWND{};
    clipboard->openerThread = {};
    return 1;
}

BOOL EmptyClipboard()
{
    Clipboard* clipboard = Opened();
    if (!clipboard)
        return 0;
    for (const Entry& entry : std::exchange(clipboard->entries, {}))
        Free(entry.data);
    clipboard->owner = clipboard->opener;
    return 1;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    Clipboard* clipboard = Opened();
    if (!clipboard)
        return {};
    if (format == 0 || !data) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return {};
    }
    if (KindOf(data.value) != KindFor(format) || !IsLive(data)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    if (auto it = FindEntry(*clipboard, format); it != clipboard->entries.end()) {
        if (it->data != data)
            Free(std::exchange(it->data, data));
    } else {
        clipboard->entries.push_back({format, data});
    }
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    Clipboard* clipboard = Opened();
    if (!clipboard)
        return {};
    const auto it = FindEntry(*clipboard, format);
    if (it == clipboard->entries.end()) {
        SetLastError(ERROR_NOT_FOUND);
        return {};
    }
    return it->data;
}

UINT EnumClipboardFormats(UINT format)
{
    Clipboard* clipboard = Opened();
    if (!clipboard)
        return 0;
    SetLastError(ERROR_SUCCESS);
    if (format == 0)
        return clipboard->entries.empty() ? 0 : clipboard->entries.front().format;
    auto it = FindEntry(*clipboard, format);
    if (it == clipboard->entries.end() || ++it == clipboard->entries.end())
        return 0;
    return it->format;
}

int CountClipboardFormats() { return static_cast<int>(Clipboard::Instance().entries.size()); }

BOOL IsClipboardFormatAvailable(UINT format)
{
    Clipboard& clipboard = Clipboard::Instance();
    if (FindEntry(clipboard, format) != clipboard.entries.end())
        return 1;
    SetLastError(ERROR_SUCCESS);
    return 0;
}

UINT RegisterClipboardFormat(std::string_view name)
{
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    auto& registered = Clipboard::Instance().registered;
    const auto it = std::find_if(registered.begin(), registered.end(),
                                 [name](const std::string& known) { return text::EqualsNoCase(known, name); });
    if (it != registered.end())
        return kFirstRegistered + static_cast<UINT>(it - registered.begin());
    if (kFirstRegistered + registered.size() > kLastRegistered) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    registered.emplace_back(name);
    return kFirstRegistered + static_cast<UINT>(registered.size() - 1);
}

int GetClipboardFormatName(UINT format, char* buffer, int size)
{
    const auto& registered = Clipboard::Instance().registered;
    if (format < kFirstRegistered || format - kFirstRegistered >= registered.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!buffer || size < 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::string& name = registered[format - kFirstRegistered];
    const std::size_t copied = std::min(name.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, name.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}

HWND GetClipboardOwner() { return Clipboard::Instance().owner; }

HWND GetOpenClipboardWindow()
{
    const Clipboard& clipboard = Clipboard::Instance();
    return clipboard.open ? clipboard.opener : HWND{};
}

}  // namespace qbwin
