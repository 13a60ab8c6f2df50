/*
 * Locates the module that holds the options code and reads strings and version numbers from its
 * resources. Lookups get their module from OptionsModule, directly or through m_hInstance, so they
 * do not depend on InitInstance having run.
 */
#include "QuillprefsApp.h"

#include <vector>

#include "qbwin/text.h"
#include "qbwin/version.h"
#include "qbwin/window.h"

using namespace qbwin;

CQuillprefsApp theApp;

HMODULE OptionsModule()
{
    // Found from an address inside this code, so it is whichever module carries it.
    HMODULE module;
    // The unchanged reference count means the handle does not keep the module loaded, and callers
    // must not free it.
    if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<const void*>(&OptionsModule), &module))
        return HMODULE{};
    return module;
}

std::string LoadOptionsString(unsigned id)
{
    std::string text;
    LoadString(OptionsModule(), id, text);
    return text;
}

std::string VersionText(DWORD mostSignificant, DWORD leastSignificant)
{
    return text::Format("%2d.%d.%d.%d", static_cast<int>(HIWORD(mostSignificant)),
                        static_cast<int>(LOWORD(mostSignificant)), static_cast<int>(HIWORD(leastSignificant)),
                        static_cast<int>(LOWORD(leastSignificant)));
}

BOOL CQuillprefsApp::InitInstance()
{
    m_hInstance = OptionsModule();
    return 1;
}

void CQuillprefsApp::LoadVersionStrings()
{
    char path[512];
    const DWORD length = GetModuleFileName(m_hInstance ? m_hInstance : OptionsModule(), path, sizeof path);
    // A length that fills the buffer means the path was cut short, so it is treated like a
    // failure.
    if (length == 0 || length >= sizeof path)
        return;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize(path, &handle);
    if (size == 0)
        return;
    std::vector<char> block(size);
    if (!GetFileVersionInfo(path, handle, size, block.data()))
        return;
    void* found = nullptr;
    UINT foundLength = 0;
    // The root block holds the fixed version numbers. The returned pointer leads into block, so
    // the texts are built while block is alive.
    if (!VerQueryValue(block.data(), "\\", &found, &foundLength) || foundLength < sizeof(VS_FIXEDFILEINFO))
        return;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
    m_strProductVersion = VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    m_strFileVersion = VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}
