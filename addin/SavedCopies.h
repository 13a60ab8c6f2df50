// The saved-copies folder, where a copy of every mail sent for signature is kept as a message
// file: AppData/Quillbrook/Sent Items (the Outlook-bar shortcut "Sent Items" points there).
// Copies are never deleted here; they accumulate.
#pragma once

#include <string>
#include <string_view>

#include "qbwin/errors.h"
#include "qbwin/files.h"

// The folder, made when missing; S_OK or E_FAIL. Without an application-data folder the base
// is the machine's "Path" setting joined with the user's name (read only, nothing created
// in the registry).
qbwin::HRESULT GetSentItemsFolder(std::string& out);

// A mail subject as one file-name component: every character a file name forbids and every
// control character becomes a blank, trailing dots and blanks go, and the text is cut to a
// bounded length (never inside a character).
std::string SubjectFileName(std::string_view subject);

// Creates "<subject> (<unique>).msg" in the folder, exclusively: a copy that is already there
// is never overwritten. path receives the new empty file's full path.
qbwin::LONG CreateSavedCopyFile(const std::string& folder, std::string_view subject, std::string& path);
