// The options library's application object: its module and its version texts.
#pragma once

#include <string>

#include "qbwin/resources.h"

class CQuillprefsApp {
public:
    CQuillprefsApp() = default;
    CQuillprefsApp(const CQuillprefsApp&) = delete;
    CQuillprefsApp& operator=(const CQuillprefsApp&) = delete;

    // Takes the library's module handle; TRUE.
    qbwin::BOOL InitInstance();
    // Both texts from the version block of the module's file; both empty without one.
    void LoadVersionStrings();

    qbwin::HMODULE m_hInstance{};
    std::string m_strProductVersion;
    std::string m_strFileVersion;
};

extern CQuillprefsApp theApp;

// The module that carries the options library's code and resources.
qbwin::HMODULE OptionsModule();
// The string of that id from the library's string table; empty when there is none.
std::string LoadOptionsString(unsigned id);
// A version's two double words as the page shows them: "%2d.%d.%d.%d".
std::string VersionText(qbwin::DWORD mostSignificant, qbwin::DWORD leastSignificant);
