// Version blocks: what a library says of itself (its file and product versions and a table
// of texts), compiled in as its VERSIONINFO resource and read back by its file's path.
//
// The source form, one statement a line ('#' starts a comment):
//   FILEVERSION    1.0.0.24
//   PRODUCTVERSION 1.0.0.24
//   BLOCK "040904b0"                          the language and code page of the texts
//   VALUE "FileDescription", "An options page"
// Versions are four numbers of 0..65535. Strings take the escapes \" and \\.
//
// The block: the fixed part (VS_FIXEDFILEINFO), then the language's name and the texts,
// each NUL-terminated, as names and values in turn. VerQueryValue finds "\" (the fixed part)
// and "\StringFileInfo\<language>\<name>" (a text; names compared without regard to case).
#pragma once

#include <string>
#include <string_view>

#include "qbwin/bstr.h"
#include "qbwin/errors.h"

namespace qbwin {

struct VS_FIXEDFILEINFO {
    DWORD dwSignature = 0xFEEF04BD;
    DWORD dwStrucVersion = 0x00010000;
    DWORD dwFileVersionMS = 0;
    DWORD dwFileVersionLS = 0;
    DWORD dwProductVersionMS = 0;
    DWORD dwProductVersionLS = 0;
    DWORD dwFileFlagsMask = 0x3F;
    DWORD dwFileFlags = 0;
    DWORD dwFileOS = 0x40004;  // as the platform writes it for its own libraries
    DWORD dwFileType = 2;      // a library
    DWORD dwFileSubtype = 0;
    DWORD dwFileDateMS = 0;
    DWORD dwFileDateLS = 0;
};

// The source above as the block's bytes; false with "line <n>: ..." in error.
bool CompileVersionBlock(std::string_view source, std::string& block, std::string& error);

// The size of the block of the library at path (loaded or not; one that is not loaded is
// loaded for the call), 0 with the error set when it has none or cannot be loaded. handle
// is set to 0, as on the platform.
DWORD GetFileVersionInfoSize(const char* path, DWORD* handle);
// Copies the block, at most size bytes; 0 with ERROR_INSUFFICIENT_BUFFER when it is
// larger, or the error of the size query.
BOOL GetFileVersionInfo(const char* path, DWORD handle, DWORD size, void* data);
// A pointer into the block and its length (bytes for the fixed part, characters with the
// NUL for a text); 0 when the block has no such entry.
BOOL VerQueryValue(const void* block, const char* subBlock, void** out, UINT* length);

}  // namespace qbwin
