#include "host/sim/addin_setting.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "qbwin/registry.h"

namespace qbsim {

using namespace qbwin;

namespace {

constexpr const char* kAddinKey = "Software\\Quillbrook\\Quillbrook for Outlook";

bool IsNumber(const std::string& text, DWORD& number)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool WriteAddinSetting(const std::string& assignment, std::string& error)
{
    // "Advanced\LogXML" names a value in a subkey of the add-in's key.
    const std::size_t equals = assignment.find('=');
    std::string name = assignment.substr(0, std::min(equals, assignment.size()));
    std::string path = kAddinKey;
    if (const std::size_t slash = name.rfind('\\'); slash != std::string::npos) {
        path += "\\" + name.substr(0, slash);
        name.erase(0, slash + 1);
    }
    if (equals == std::string::npos || name.empty()) {
        error = "--setting wants NAME=VALUE, not " + assignment;
        return false;
    }
    const std::string value = assignment.substr(equals + 1);
    HKEY key{};
    LONG rc = RegCreateKeyEx(HKEY_CURRENT_USER, path, "", 0, KEY_WRITE, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        DWORD number = 0;
        if (IsNumber(value, number))
            rc = RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const std::uint8_t*>(&number), sizeof number);
        else
            rc = RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                               static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS)
        error = "the setting " + name + " cannot be written (error " + std::to_string(rc) + ")";
    return rc == ERROR_SUCCESS;
}

}  // namespace qbsim
