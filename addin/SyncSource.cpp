#include "SyncSource.h"

#include "MemberValues.h"
#include "SyncItem.h"

using namespace qbwin;

namespace {

HRESULT GetObject(IDispatch* object, LPCOLESTR name, Variant& out)
{
    if (const HRESULT hr = CDispatcher::GetProperty(object, name, out.Put()); FAILED(hr))
        return hr;
    return CDispatcher::ObjectIn(out.Get()) ? S_OK : E_POINTER;
}

HRESULT GetCount(IDispatch* collection, int& out)
{
    Variant count;
    if (const HRESULT hr = GetMemberAs(collection, u"Count", VT_I4, count); FAILED(hr))
        return hr;
    out = count.Get().lVal;
    return S_OK;
}

HRESULT GetNamespace(IDispatch* application, Variant& out)
{
    Variant mapi = Variant::String("MAPI");
    if (const HRESULT hr = CDispatcher::CallMethod(application, u"GetNamespace", 1, &mapi.Get(), out.Put());
        FAILED(hr))
        return hr;
    return CDispatcher::ObjectIn(out.Get()) ? S_OK : E_POINTER;
}

}  // namespace

HRESULT ReadSyncSource(IDispatch* application, CSyncSource& out)
{
    Variant explorer;
    if (const HRESULT hr = CDispatcher::CallMethod(application, u"ActiveExplorer", 0, nullptr, explorer.Put());
        FAILED(hr))
        return hr;
    IDispatch* window = CDispatcher::ObjectIn(explorer.Get());
    if (!window)
        return E_POINTER;
    if (const HRESULT hr = GetNamespace(application, out.nameSpace); FAILED(hr))
        return hr;
    if (const HRESULT hr = GetObject(window, u"CurrentFolder", out.folder); FAILED(hr))
        return hr;
    IDispatch* folder = CDispatcher::ObjectIn(out.folder.Get());
    Variant type;
    if (const HRESULT hr = GetMemberAs(folder, u"DefaultItemType", VT_I4, type); FAILED(hr))
        return hr;
    out.kind = type.Get().lVal;
    if (out.kind != kSyncContacts && out.kind != kSyncTasks)
        return E_INVALIDARG;

    if (const HRESULT hr = GetObject(window, u"Selection", out.selection); FAILED(hr))
        return hr;
    if (const HRESULT hr = GetCount(CDispatcher::ObjectIn(out.selection.Get()), out.count); FAILED(hr))
        return hr;
    if (const HRESULT hr = GetObject(folder, u"Items", out.items); FAILED(hr))
        return hr;
    if (out.count > 0)
        return S_OK;
    out.selection.Reset();
    if (out.kind != kSyncTasks)
        return S_OK;
    // A task folder with nothing selected: every task in it.
    out.selection = out.items;
    return GetCount(CDispatcher::ObjectIn(out.items.Get()), out.count);
}

bool IsOutlookOffline(IDispatch* application)
{
    Variant nameSpace;
    if (FAILED(GetNamespace(application, nameSpace)))
        return false;
    Variant offline;
    return SUCCEEDED(GetMemberAs(CDispatcher::ObjectIn(nameSpace.Get()), u"Offline", VT_BOOL, offline)) &&
           offline.Get().boolVal != 0;
}
