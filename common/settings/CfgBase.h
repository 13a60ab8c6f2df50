// The settings store: typed reads and writes of single values under the per-user settings key
// HKEY_CURRENT_USER\Software\<vendor>\<product>, the defaults of the service connection and the
// service URLs. Both libraries reach their shared settings only through this class (as CConfig).
//
// Readers return S_OK or E_FAIL and leave their output unchanged on failure, so a caller presets
// its default and reads over it. Writers report nothing: a value that cannot be written simply
// stays as it was. Every access opens the key (creating it when missing) and closes it again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qbwin/errors.h"
#include "settings/CmdBarState.h"

struct BlowfishContext;

// The current service host and the default service path, one pair per library.
extern std::string g_strHost;
extern std::string g_strServicePath;

class CCfgBase {
public:
    virtual ~CCfgBase();
    CCfgBase(const CCfgBase&) = delete;
    CCfgBase& operator=(const CCfgBase&) = delete;

    virtual std::uint16_t GetPort();

    std::string GetKeyPath();

    void SetString(std::string_view name, std::string_view text);
    void SetDword(std::string_view name, qbwin::DWORD value);
    void SetBinary(std::string_view name, const std::uint8_t* bytes, qbwin::DWORD length);

    qbwin::HRESULT GetString(std::string_view name, std::string& out);
    qbwin::HRESULT GetDword(std::string_view name, qbwin::DWORD& out);
    // The buffer is zeroed over the given length; on success length becomes the value's length.
    qbwin::HRESULT GetBinary(std::string_view name, std::uint8_t* buffer, qbwin::DWORD& length);
    // The whole value, whatever its length.
    qbwin::HRESULT GetBinary(std::string_view name, std::vector<std::uint8_t>& out);

    void LoadHost(std::string& out);
    // Without a path the stored ServicePortPath (or the default) is used; an empty path is a path.
    qbwin::HRESULT GetServiceUrl(std::string& out, std::optional<std::string_view> path = std::nullopt);
    qbwin::DWORD GetLogXML();
    qbwin::HRESULT GetCmdBarState(CCmdBarState& state);
    qbwin::HRESULT GetInstallDir(std::string& out);

    // Enciphered text values (the stored credentials).
    bool InitCipher();
    void SetEncrypted(std::string_view text, std::string_view name);
    qbwin::HRESULT GetEncrypted(std::string_view name, std::string& out);

    const std::string& VendorKeyName() const { return m_strVendorKey; }
    const std::string& ProductKeyName() const { return m_strProductKey; }
    const std::string& DisplayName() const { return m_strDisplayName; }
    const std::string& ModuleFileName() const { return m_strModuleFile; }
    const std::string& ProgID() const { return m_strProgID; }
    const std::string& FriendlyName() const { return m_strFriendlyName; }
    const std::string& ClsidString() const { return m_strClsid; }

protected:
    CCfgBase();

    std::string m_strVendorKey;
    std::string m_strProductKey;
    std::string m_strDisplayName;
    std::string m_strModuleFile;
    std::string m_strProgID;
    std::string m_strFriendlyName;
    std::string m_strClsid;
    std::unique_ptr<BlowfishContext> m_pCipher;
    std::string m_strKeyPath;

private:
    // Writes one value under the settings key; a failure is not reported.
    void SetValue(std::string_view name, qbwin::DWORD type, const std::uint8_t* bytes, qbwin::DWORD length);
};
