#include "AddinState.h"

#include <cstring>

#include "qbwin/registry.h"

using namespace qbwin;

std::int32_t g_nLiveObjects = 0;
std::int32_t g_nServerLocks = 0;
int g_bRibbonInUse = 0;

namespace {

constexpr const char* kDefaultVersion = "11";
constexpr DWORD kCurVerBytes = 512;

}  // namespace

std::string GetOutlookVersion()
{
    RegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, "Outlook.Application\\CurVer", KEY_READ) != ERROR_SUCCESS)
        return kDefaultVersion;
    // One byte more than is read: a value that fills the buffer without its NUL is still
    // a terminated text.
    char value[kCurVerBytes + 1] = {};
    DWORD size = kCurVerBytes;
    if (RegQueryValueEx(key.get(), "", nullptr, reinterpret_cast<std::uint8_t*>(value), &size) != ERROR_SUCCESS)
        return kDefaultVersion;
    const char* dot = std::strrchr(value, '.');
    return dot ? std::string(dot + 1) : kDefaultVersion;
}

bool OutlookVersionBelow(std::string_view version, std::string_view bound)
{
    // char_traits compares as unsigned bytes, as strcmp does.
    return version.compare(bound) < 0;
}
