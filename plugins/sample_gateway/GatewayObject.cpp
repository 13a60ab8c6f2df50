#include "GatewayObject.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Module.h"
#include "SampleGateway.h"
#include "qbwin/files.h"
#include "qbwin/profile.h"
#include "qbwin/registry.h"

using namespace qbwin;

namespace samplegw {
namespace {

enum class Mode { Ok, NoResult, SFalse, Fail, FailName };

struct Settings {
    std::string name = "Sample Gateway";
    std::string answer = "Noted by the sample gateway";
    Mode mode = Mode::Ok;
};

// A text value of the settings key; fallback when it is absent or no text.
std::string ReadText(HKEY key, std::string_view name, std::string fallback)
{
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueEx(key, name, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return fallback;
    std::vector<std::uint8_t> data(size);
    if (RegQueryValueEx(key, name, &type, data.data(), &size) != ERROR_SUCCESS)
        return fallback;
    std::string value(data.begin(), data.begin() + size);
    if (const auto end = value.find('\0'); end != std::string::npos)
        value.resize(end);
    return value;
}

Mode ParseMode(const std::string& text)
{
    if (text == "noresult")
        return Mode::NoResult;
    if (text == "sfalse")
        return Mode::SFalse;
    if (text == "fail")
        return Mode::Fail;
    if (text == "failname")
        return Mode::FailName;
    return Mode::Ok;
}

// Read on every call, so a test can change the plug-in's behaviour between two calls.
Settings ReadSettings()
{
    Settings settings;
    RegKey key;
    if (key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ) != ERROR_SUCCESS)
        return settings;
    settings.name = ReadText(key.get(), "Name", settings.name);
    settings.answer = ReadText(key.get(), "Answer", settings.answer);
    settings.mode = ParseMode(ReadText(key.get(), "Mode", "ok"));
    return settings;
}

HRESULT MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return S_OK;
    return HRESULT_FROM_WIN32(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
}

// Each notice gets the next free number; an existing file is never overwritten.
HRESULT KeepNotice(const std::string& notice)
{
    const std::string folder = profile::AppDataDir() + "/" + kNoticeFolder;
    if (const HRESULT hr = MakeFolder(folder); FAILED(hr))
        return hr;
    for (unsigned n = 1;; ++n) {
        File file;
        const std::string path = folder + "/notice-" + std::to_string(n) + ".xml";
        const LONG opened = file.Open(path, FileAccess::Write, FileDisposition::CreateNew, FileShare::None);
        if (opened == ERROR_FILE_EXISTS)
            continue;
        if (opened != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(opened);
        LONG error = file.Write(notice.data(), notice.size());
        if (const LONG closed = file.Close(); error == ERROR_SUCCESS)
            error = closed;
        // Half a notice would pass for one kept.
        if (error != ERROR_SUCCESS)
            DeleteFile(path);
        return HRESULT_FROM_WIN32(error);
    }
}

std::string ReplyOf(const Settings& settings)
{
    if (settings.mode == Mode::NoResult)
        return "<reply>" + settings.answer + "</reply>";
    return "<reply><result>" + settings.answer + "</result></reply>";
}

}  // namespace

GatewayObject::GatewayObject() { LockModule(); }

GatewayObject::~GatewayObject() { UnlockModule(); }

HRESULT GatewayObject::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IGateway) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IGateway*>(this);
    AddRef();
    return S_OK;
}

ULONG GatewayObject::AddRef() { return ++refs_; }

ULONG GatewayObject::Release()
{
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT GatewayObject::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT GatewayObject::GetTypeInfo(UINT, LCID, ITypeInfo** out)
{
    if (out)
        *out = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT GatewayObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT GatewayObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT GatewayObject::GetName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    const Settings settings = ReadSettings();
    if (settings.mode == Mode::FailName)
        return E_FAIL;
    *name = BstrFromUtf8(settings.name);
    return S_OK;
}

HRESULT GatewayObject::Reserved() { return E_NOTIMPL; }

HRESULT GatewayObject::SendDocs(BSTR notice, BSTR* reply)
{
    if (!reply)
        return E_POINTER;
    *reply = nullptr;
    const Settings settings = ReadSettings();
    if (settings.mode == Mode::Fail)
        return E_FAIL;
    if (const HRESULT hr = KeepNotice(BstrToUtf8(notice)); FAILED(hr))
        return hr;
    *reply = BstrFromUtf8(ReplyOf(settings));
    if (!*reply)
        return E_OUTOFMEMORY;
    return settings.mode == Mode::SFalse ? S_FALSE : S_OK;
}

}  // namespace samplegw
