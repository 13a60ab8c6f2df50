// The clipboard: one per process, shared by the host and every library in it.
//
// Model. A window (or no window) opens the clipboard; while it is open, only that opener may
// empty it, set and read data, and enumerate formats; anyone else's OpenClipboard fails with
// ERROR_ACCESS_DENIED, and calls without opening fail with ERROR_CLIPBOARD_NOT_OPEN. Opening
// with no window works as the platform does in practice: data may be set after emptying.
// Formats are kept in the order they were first set; setting a format again replaces its data
// in place. Formats are numbers: the standard CF_ ones and names registered process-wide
// (case-insensitive, 0xC000 upward). Nothing is converted: the clipboard answers only the
// formats that were set (no synthesized CF_BITMAP for a CF_DIB), and there is no delayed
// rendering.
//
// Ownership. SetClipboardData hands the data to the clipboard only when it succeeds; on
// failure the caller still owns it. The clipboard frees what it owns when the format is
// replaced or the clipboard emptied: CF_BITMAP and CF_PALETTE with DeleteObject,
// CF_ENHMETAFILE and CF_DSPENHMETAFILE with DeleteEnhMetaFile, every other format with
// GlobalFree. GetClipboardData answers the clipboard's own handle, which the caller must not
// free. UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "qbwin/global_memory.h"
#include "qbwin/handles.h"
#include "qbwin/window.h"

namespace qbwin {

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_SYLK = 4;
inline constexpr UINT CF_DIF = 5;
inline constexpr UINT CF_TIFF = 6;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_PALETTE = 9;
inline constexpr UINT CF_PENDATA = 10;
inline constexpr UINT CF_RIFF = 11;
inline constexpr UINT CF_WAVE = 12;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_ENHMETAFILE = 14;
inline constexpr UINT CF_HDROP = 15;
inline constexpr UINT CF_LOCALE = 16;
inline constexpr UINT CF_DIBV5 = 17;
inline constexpr UINT CF_OWNERDISPLAY = 0x0080;
inline constexpr UINT CF_DSPTEXT = 0x0081;
inline constexpr UINT CF_DSPBITMAP = 0x0082;
inline constexpr UINT CF_DSPMETAFILEPICT = 0x0083;
inline constexpr UINT CF_DSPENHMETAFILE = 0x008E;
inline constexpr UINT CF_PRIVATEFIRST = 0x0200;
inline constexpr UINT CF_PRIVATELAST = 0x02FF;
inline constexpr UINT CF_GDIOBJFIRST = 0x0300;
inline constexpr UINT CF_GDIOBJLAST = 0x03FF;

// A stale window gives ERROR_INVALID_WINDOW_HANDLE; open by another opener,
// ERROR_ACCESS_DENIED. The opener may open it again (one close closes it).
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees every format; the opener becomes the clipboard's owner.
BOOL EmptyClipboard();

// The data handle (now the clipboard's), or null: ERROR_CLIPBOARD_NOT_OPEN, ERROR_INVALID_HANDLE
// for a stale handle or one of the wrong kind for the format (a bitmap for CF_BITMAP, a palette
// for CF_PALETTE, an enhanced metafile for the two metafile formats, a memory block for every
// other format), ERROR_NOT_SUPPORTED for a null handle (delayed rendering) or format 0.
HANDLE SetClipboardData(UINT format, HANDLE data);
// Null with ERROR_CLIPBOARD_NOT_OPEN, or ERROR_NOT_FOUND for a format that is not there.
HANDLE GetClipboardData(UINT format);

// The format after `format` (0: the first) in the order they were set; 0 with ERROR_SUCCESS
// at the end, 0 with ERROR_CLIPBOARD_NOT_OPEN when the caller has not opened it.
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
// Needs no open clipboard.
BOOL IsClipboardFormatAvailable(UINT format);

// The same number for the same name in any case; 0 with ERROR_INVALID_NAME for an empty one.
UINT RegisterClipboardFormat(std::string_view name);
// Copies at most size - 1 bytes of a registered format's name and a NUL; the bytes copied.
// 0 for a standard or unknown format (ERROR_INVALID_PARAMETER) or a size below 1
// (ERROR_INSUFFICIENT_BUFFER); a longer name is cut.
int GetClipboardFormatName(UINT format, char* buffer, int size);

HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

}  // namespace qbwin
