// The XML exchange log as the service tests switch it on and read it. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qbwin/registry.h"
#include "service/XmlLog.h"
#include "settings/Config.h"

namespace qbtest {

// The switch is the LogXML value of the Advanced subkey of the settings key.
inline void SetLogSwitch(qbwin::DWORD value)
{
    qbwin::HKEY key{};
    if (qbwin::RegCreateKeyEx(qbwin::HKEY_CURRENT_USER, CConfig().GetKeyPath() + "\\Advanced", "", 0,
                              qbwin::KEY_ALL_ACCESS, &key, nullptr) != qbwin::ERROR_SUCCESS) {
        ADD_FAILURE() << "the Advanced key cannot be made";
        return;
    }
    qbwin::RegSetValueEx(key, "LogXML", qbwin::REG_DWORD, reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
    qbwin::RegCloseKey(key);
}

inline std::string ExchangeLogPath()
{
    return XmlLogPath(CConfig().VendorKeyName());
}

}  // namespace qbtest
