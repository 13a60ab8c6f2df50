#include "SavedCopies.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "qbwin/profile.h"
#include "qbwin/registry.h"
#include "qbwin/text.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

constexpr DWORD kPathBytes = 260;
// Room for the unique part and the extension in a name component of 255 bytes, with a
// subject still readable in a folder listing.
constexpr std::size_t kSubjectBytes = 128;
constexpr int kNameAttempts = 16;

bool ForbiddenInFileName(unsigned char c)
{
    return c < 0x20 || c == 0x7F || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

// The user's login name; empty when the system does not know it.
std::string UserName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return found->pw_name;
}

// The machine's install path for the user, from the settings key under HKEY_LOCAL_MACHINE.
HRESULT MachineBaseFolder(std::string& out)
{
    RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, CConfig().GetKeyPath(), KEY_READ) != ERROR_SUCCESS)
        return E_FAIL;
    char value[kPathBytes + 1] = {};
    DWORD size = kPathBytes;
    if (RegQueryValueEx(key.get(), "Path", nullptr, reinterpret_cast<std::uint8_t*>(value), &size) != ERROR_SUCCESS)
        return E_FAIL;
    const std::string user = UserName();
    if (user.empty())
        return E_FAIL;
    out = text::Format("%s/%s", value, user.c_str());
    return S_OK;
}

// Whether path names an entry directly inside folder.
bool LiesIn(const std::string& folder, const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path normal = fs::path(path).lexically_normal();
    return normal.parent_path() == fs::path(folder).lexically_normal() && normal.filename() != ".." &&
           normal.filename() != ".";
}

// A short cut at a character boundary of the UTF-8 text.
void CutTo(std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

}  // namespace

HRESULT GetSentItemsFolder(std::string& out)
{
    std::string base;
    const std::string appData = profile::AppDataDir();
    if (CreateFolders(appData) == ERROR_SUCCESS)
        base = appData + "/Quillbrook";
    else if (FAILED(MachineBaseFolder(base)))
        return E_FAIL;
    if (CreateFolders(base) != ERROR_SUCCESS)
        return E_FAIL;
    const std::string folder = base + "/Sent Items";
    if (CreateFolders(folder) != ERROR_SUCCESS)
        return E_FAIL;
    out = folder;
    return S_OK;
}

std::string SubjectFileName(std::string_view subject)
{
    std::string name(subject);
    for (char& c : name) {
        if (ForbiddenInFileName(static_cast<unsigned char>(c)))
            c = ' ';
    }
    CutTo(name, kSubjectBytes);
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    return name;
}

LONG CreateSavedCopyFile(const std::string& folder, std::string_view subject, std::string& path)
{
    const std::string name = SubjectFileName(subject);
    LONG rc = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < kNameAttempts && rc == ERROR_FILE_EXISTS; ++attempt) {
        // The unique part: a fresh temporary name in the folder, without folder and ".tmp".
        // Copies have always carried three letters of the prefix.
        std::string temp;
        if (const LONG made = CreateTempFile(folder, "Qlb", temp); made != ERROR_SUCCESS)
            return made;
        DeleteFile(temp);
        const std::string unique = std::filesystem::path(temp).stem().string();
        const std::string candidate = text::Format("%s/%s (%s).msg", folder.c_str(), name.c_str(), unique.c_str());
        if (!LiesIn(folder, candidate))
            return ERROR_BAD_PATHNAME;
        File file;
        rc = file.Open(candidate, FileAccess::Write, FileDisposition::CreateNew, FileShare::None);
        if (rc == ERROR_SUCCESS) {
            rc = file.Close();
            if (rc != ERROR_SUCCESS) {
                DeleteFile(candidate);
                return rc;
            }
            path = candidate;
        }
    }
    return rc;
}
