// CClipBack: a snapshot of the user's clipboard, taken when it is made and put back by
// Restore, so that a button face can pass through the clipboard without costing the user
// what they had copied. Only what can be kept is kept: memory blocks and enhanced
// metafiles. Bitmaps, palettes, metafile pictures, owner-display, private and GDI-object
// formats are not, nor a format without data.
#pragma once

#include <string>
#include <vector>

#include "qbwin/clipboard.h"

// Opens the clipboard with no owner window for its lifetime.
class CClipboardOpen {
public:
    CClipboardOpen() : m_bOpen(qbwin::OpenClipboard(qbwin::HWND{}) != 0) {}
    ~CClipboardOpen()
    {
        if (m_bOpen)
            qbwin::CloseClipboard();
    }
    CClipboardOpen(const CClipboardOpen&) = delete;
    CClipboardOpen& operator=(const CClipboardOpen&) = delete;

    explicit operator bool() const { return m_bOpen; }

private:
    bool m_bOpen;
};

struct CClipData {
    qbwin::UINT format = 0;  // the number at the time of the snapshot
    std::string name;        // a registered format's name; empty for the standard ones
    qbwin::HANDLE data{};    // an enhanced metafile for the two metafile formats, else a memory block
};

class CClipBack {
public:
    // Takes the snapshot; when the clipboard cannot be opened, it stays empty.
    CClipBack();
    ~CClipBack();
    CClipBack(const CClipBack&) = delete;
    CClipBack& operator=(const CClipBack&) = delete;

    // Empties the clipboard and puts every saved format back, a registered one under the
    // number its name has now. The saved copies then belong to the clipboard (a copy it
    // refuses is freed). False, with nothing changed, when the clipboard cannot be opened.
    bool Restore();

    const std::vector<CClipData>& Records() const { return m_records; }

private:
    void Save();
    // Frees every copy that was not handed to the clipboard.
    void Clear();

    std::vector<CClipData> m_records;
};
