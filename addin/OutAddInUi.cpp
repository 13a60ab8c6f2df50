// COutAddIn's user interface: the ribbon's send command and button image, and the group of
// shortcuts in the Outlook bar.
#include <cstring>

#include "AddinModule.h"
#include "CmdBtn.h"
#include "MemberValues.h"
#include "OutAddIn.h"
#include "Resource.h"
#include "SavedCopies.h"
#include "SendBtn.h"
#include "qbwin/gdiplus.h"
#include "qbwin/picture.h"
#include "qbwin/stream.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

constexpr const char* kGroupName = "Quillbrook";
constexpr const char* kSentItemsShortcut = "Sent Items";
constexpr const char* kReceiptsShortcut = "Receipts";
constexpr const char* kIconFile = "Quillbrook.ico";
constexpr LONG kTasksFolder = 13;  // olFolderTasks
constexpr int kGroupViewType = 2;

// GDI+ started for the scope.
class CGdiplusScope {
public:
    CGdiplusScope()
    {
        const gdiplus::GdiplusStartupInput input;
        m_bStarted = gdiplus::GdiplusStartup(&m_token, &input, nullptr) == gdiplus::Ok;
    }
    ~CGdiplusScope()
    {
        if (m_bStarted)
            gdiplus::GdiplusShutdown(m_token);
    }
    CGdiplusScope(const CGdiplusScope&) = delete;
    CGdiplusScope& operator=(const CGdiplusScope&) = delete;

private:
    gdiplus::ULONG_PTR m_token = 0;
    bool m_bStarted = false;
};

// A movable memory block freed with the scope.
class CGlobalScope {
public:
    explicit CGlobalScope(SIZE_T bytes) : m_hBlock(GlobalAlloc(GMEM_MOVEABLE, bytes)) {}
    ~CGlobalScope()
    {
        if (m_hBlock)
            GlobalFree(m_hBlock);
    }
    CGlobalScope(const CGlobalScope&) = delete;
    CGlobalScope& operator=(const CGlobalScope&) = delete;

    HGLOBAL Get() const { return m_hBlock; }

private:
    HGLOBAL m_hBlock;
};

Variant Text(const char* text) { return Variant::String(text); }

// The member's object into out; S_OK only with an object.
HRESULT ObjectOf(HRESULT hr, const Variant& value, IDispatch*& out)
{
    out = CDispatcher::ObjectIn(value.Get());
    if (FAILED(hr))
        return hr;
    return out ? S_OK : E_POINTER;
}

HRESULT Member(IDispatch* object, const char16_t* name, Variant& value, IDispatch*& out)
{
    return ObjectOf(CDispatcher::GetProperty(object, name, value.Put()), value, out);
}

HRESULT Call(IDispatch* object, const char16_t* name, std::initializer_list<Variant> natural, Variant& value,
             IDispatch*& out)
{
    std::vector<VARIANT> args;
    for (auto it = std::rbegin(natural); it != std::rend(natural); ++it)
        args.push_back(it->Get());
    return ObjectOf(CDispatcher::CallMethod(object, name, static_cast<UINT>(args.size()), args.data(), value.Put()),
                    value, out);
}

void SetIcon(IDispatch* shortcut, const std::string& icon)
{
    Variant path = Variant::String(icon);
    VARIANT raw = path.Get();
    CDispatcher::CallMethod(shortcut, u"SetIcon", 1, &raw);
}

}  // namespace

HRESULT COutAddIn::RunCommand(CCmdBtn& command)
{
    if (const HRESULT hr = command.PrepareItem(nullptr, false); hr != S_OK)
        return hr;  // nothing is held then
    const HRESULT hr = command.Execute();
    command.ClearItem();
    return hr;
}

HRESULT COutAddIn::SendClicked()
{
    const std::unique_ptr<CSendBtn> command(new (std::nothrow) CSendBtn(0, 0, 0));
    if (!command)
        return E_OUTOFMEMORY;
    command->SetApplication(m_pApplication.Get());
    command->SetInspectorMode(1);
    if (!command->CanExecute())
        return S_OK;
    return RunCommand(*command);
}

HRESULT COutAddIn::GetCustomImage(VARIANT* result)
{
    if (!result)
        return E_POINTER;
    const CGdiplusScope gdiplus;
    const HMODULE module = AddinModule();
    const HRSRC resource = FindResource(module, static_cast<int>(IDR_BUTTON_IMAGE), static_cast<int>(RT_RCDATA));
    const HGLOBAL loaded = resource ? LoadResource(module, resource) : HGLOBAL{};
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = resource ? SizeofResource(module, resource) : 0;
    if (!bytes || !size)
        return E_FAIL;
    const CGlobalScope block(size);
    if (!block.Get())
        return E_OUTOFMEMORY;
    void* copy = GlobalLock(block.Get());
    if (!copy)
        return E_FAIL;
    std::memcpy(copy, bytes, size);
    GlobalUnlock(block.Get());
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(block.Get(), 0, stream.Put())))
        return E_FAIL;
    gdiplus::Bitmap bitmap(stream.Get());
    HBITMAP handle{};
    if (bitmap.GetLastStatus() != gdiplus::Ok || bitmap.GetHBITMAP(gdiplus::Color(0, 0, 0, 0), &handle) != gdiplus::Ok)
        return E_FAIL;
    PICTDESC picture;
    picture.picType = PICTYPE_BITMAP;
    picture.bmp.hbitmap = handle;
    picture.bmp.hpal = HPALETTE{};
    IDispatch* object = nullptr;
    const HRESULT hr = OleCreatePictureIndirect(&picture, IID_IDispatch, 1, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) {
        DeleteObject(handle);  // no picture took it
        return hr;
    }
    VariantClear(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    return hr;
}

void COutAddIn::AddOutlookBarShortcuts()
{
    CConfig config;
    std::string icon;
    config.GetInstallDir(icon);
    icon += kIconFile;

    Variant explorerValue, panesValue, paneValue, contentsValue, groupsValue;
    IDispatch *explorer, *panes, *pane, *contents, *groups;
    if (FAILED(Call(m_pApplication.Get(), u"ActiveExplorer", {}, explorerValue, explorer)) ||
        FAILED(Member(explorer, u"Panes", panesValue, panes)) ||
        FAILED(Call(panes, u"Item", {Text("OutlookBar")}, paneValue, pane)) ||
        FAILED(Member(pane, u"Contents", contentsValue, contents)) ||
        FAILED(Member(contents, u"Groups", groupsValue, groups)))
        return;
    m_pGroups = ComPtr<IDispatch>(groups);

    Variant groupValue;
    IDispatch* group = nullptr;
    if (FAILED(Call(groups, u"Item", {Text(kGroupName)}, groupValue, group))) {
        Variant count;
        if (FAILED(GetMemberAs(groups, u"Count", VT_I4, count)) ||
            FAILED(Call(groups, u"Add", {Text(kGroupName), Variant::I4(count.Get().lVal + 1)}, groupValue, group)))
            return;
        VARIANT viewType{};
        viewType.vt = VT_INT;
        viewType.intVal = kGroupViewType;
        if (FAILED(PutProperty(group, u"ViewType", &viewType)))
            return;
    }
    Variant shortcutsValue;
    IDispatch* shortcuts;
    if (FAILED(Member(group, u"Shortcuts", shortcutsValue, shortcuts)))
        return;

    Variant found, added;
    IDispatch* shortcut;
    std::string folder;
    if (FAILED(Call(shortcuts, u"Item", {Text(kSentItemsShortcut)}, found, shortcut)) &&
        SUCCEEDED(GetSentItemsFolder(folder))) {
        // The folder's path is already absolute: "file:" and it make the file URL.
        const std::string target = "file:" + (folder.starts_with('/') ? folder : "/" + folder);
        if (SUCCEEDED(Call(shortcuts, u"Add", {Variant::String(target), Text(kSentItemsShortcut), Variant::I4(1)},
                           added, shortcut)))
            SetIcon(shortcut, icon);
    }
    Variant nameSpaceValue, tasksValue;
    IDispatch *nameSpace, *tasks;
    if (FAILED(Call(shortcuts, u"Item", {Text(kReceiptsShortcut)}, found, shortcut)) &&
        SUCCEEDED(Call(m_pApplication.Get(), u"GetNameSpace", {Text("MAPI")}, nameSpaceValue, nameSpace)) &&
        SUCCEEDED(Call(nameSpace, u"GetDefaultFolder", {Variant::I4(kTasksFolder)}, tasksValue, tasks)) &&
        SUCCEEDED(Call(shortcuts, u"Add", {Variant::Dispatch(tasks), Text(kReceiptsShortcut), Variant::I4(1)}, added,
                       shortcut)))
        SetIcon(shortcut, icon);
}

void COutAddIn::RemoveOutlookBarGroup()
{
    Variant count;
    if (FAILED(GetMemberAs(m_pGroups.Get(), u"Count", VT_I4, count)))
        return;
    for (LONG i = 1; i <= count.Get().lVal; ++i) {
        Variant groupValue;
        IDispatch* group;
        if (FAILED(Call(m_pGroups.Get(), u"Item", {Variant::I4(i)}, groupValue, group)))
            return;
        Variant name;
        std::string text;
        if (FAILED(GetProperty(group, u"Name", name.Put())) || !name.ToText(text) || text != kGroupName)
            continue;
        VARIANT index{};
        index.vt = VT_I4;
        index.lVal = i;
        CallMethod(m_pGroups.Get(), u"Remove", 1, &index);
        return;
    }
}
