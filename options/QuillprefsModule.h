// The options library as an in-process server: its identity, the count of what keeps it
// loaded (live pages and server locks, one count), its class object and its registration.
#pragma once

#include <string>
#include <vector>

#include "qbwin/com.h"
#include "qbwin/registrar.h"

// {65FBCDB5-2314-403A-AE48-C63232AC08B9}
constexpr qbwin::GUID kQuillprefsAppId{0x65FBCDB5, 0x2314, 0x403A, {0xAE, 0x48, 0xC6, 0x32, 0x32, 0xAC, 0x08, 0xB9}};
// {F196B78A-AF6C-4594-8B0C-D9C3F6849C9C}
constexpr qbwin::CLSID CLSID_PropPage{0xF196B78A, 0xAF6C, 0x4594, {0x8B, 0x0C, 0xD9, 0xC3, 0xF6, 0x84, 0x9C, 0x9C}};
// {4AD8C8EB-47B1-461C-9C42-1C85F508641F}
constexpr qbwin::IID IID_IPropPage{0x4AD8C8EB, 0x47B1, 0x461C, {0x9C, 0x42, 0x1C, 0x85, 0xF5, 0x08, 0x64, 0x1F}};

constexpr const char* kPropPageProgId = "Quillprefs.PropPage";
constexpr qbwin::DWORD kPropPageMiscStatus = 131473;

class CQuillprefsModule {
public:
    CQuillprefsModule();
    CQuillprefsModule(const CQuillprefsModule&) = delete;
    CQuillprefsModule& operator=(const CQuillprefsModule&) = delete;

    // The count after the change.
    long Lock();
    long Unlock();
    long GetLockCount() const { return m_nLockCnt; }

    // The replacements every script of the library can use (APPID).
    std::vector<qbwin::Replacement> AddCommonRGSReplacements() const;

    qbwin::HRESULT DllCanUnloadNow() const;
    qbwin::HRESULT DllGetClassObject(qbwin::REFCLSID clsid, qbwin::REFIID iid, void** out);
    qbwin::HRESULT DllRegisterServer();
    qbwin::HRESULT DllUnregisterServer();

private:
    qbwin::HRESULT UpdateClassRegistry(bool doRegister);

    long m_nLockCnt = 0;
    std::string m_strAppId;
};

extern CQuillprefsModule _Module;

// The class's registration through its script, with the module's replacements and OLEMISC.
qbwin::HRESULT UpdatePropPageRegistry(bool doRegister);
