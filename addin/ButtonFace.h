// A button face on the clipboard, in the formats a command-bar button's PasteFace takes:
// CF_DIB and "Toolbar Button Face" hold the face as a packed device-independent bitmap,
// "Toolbar Button Mask" a one-bit mask of the same size, white where the face shows its
// background (the colour of its top-left pixel).
#pragma once

#include "qbwin/gdi.h"
#include "qbwin/global_memory.h"

// The bitmap as a packed DIB (header, colour table, bits) at its own colour depth, in a
// new moveable, shareable block that the caller owns.
qbwin::HRESULT DDBToDIB(qbwin::HBITMAP bitmap, qbwin::DWORD compression, qbwin::HGLOBAL& block);

// Replaces the clipboard's content by the face's three formats. S_OK only when all three
// are there; otherwise the failing call's error (the clipboard may then hold part of them).
qbwin::HRESULT CopyButtonFaceToClipboard(qbwin::HBITMAP face);
