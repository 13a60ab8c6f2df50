/*
 * Answers an event source's IDispatch calls from the sink's static event table. GetIDsOfNames and
 * Invoke both look events up there, so an event that is not listed never reaches the sink's
 * OnEvent. Invoke checks the interface id, the DISPID and then the arguments before it runs the
 * handler. The reference count starts at 0, so a sink must be allocated with new, and its first
 * AddRef or QueryInterface gives the first reference.
 */
#include "DispatchObject.h"

#include <string>

#include "ModuleState.h"
#include "qbwin/text.h"

using namespace qbwin;

HRESULT CDispatchObject::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == GetEventIID() || iid == IID_IUnknown || iid == IID_IDispatch) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CDispatchObject::AddRef() { return ++m_cRef; }

ULONG CDispatchObject::Release()
{
    const ULONG left = --m_cRef;
    // The count was copied to a local first because m_cRef is gone once the object deletes itself.
    if (left == 0)
        delete this;
    return left;
}

HRESULT CDispatchObject::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CDispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return E_FAIL;
}

HRESULT LookUpEventName(const CEventEntry* table, REFIID iid, LPOLESTR* names, UINT count, DISPID* ids)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!ids || !names || !names[0])
        return E_POINTER;
    // Further names would be parameter names, which the table does not hold, so just one name is
    // accepted.
    if (count != 1)
        return E_INVALIDARG;
    const std::string name = text::Utf16ToUtf8(names[0]);
    // The entry with a null name ends the walk; a null table matches nothing.
    for (const CEventEntry* entry = table; entry && entry->name; ++entry) {
        if (name == entry->name) {
            ids[0] = entry->id;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

const CEventEntry* FindEventEntry(const CEventEntry* table, DISPID id)
{
    for (const CEventEntry* entry = table; entry && entry->name; ++entry) {
        if (entry->id == id)
            return entry;
    }
    return nullptr;
}

HRESULT CDispatchObject::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    return LookUpEventName(m_pEvents, iid, names, count, ids);
}

HRESULT CDispatchObject::Invoke(DISPID id, REFIID iid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                UINT*)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    const CEventEntry* entry = FindEventEntry(m_pEvents, id);
    if (!entry)
        return DISP_E_MEMBERNOTFOUND;
    // Handlers read rgvarg directly, so a count without the arguments is refused here.
    if (!params || (params->cArgs && !params->rgvarg))
        return E_POINTER;
    if (params->cArgs != entry->argCount)
        return DISP_E_BADPARAMCOUNT;
    // A local, so the state lasts until OnEvent has returned.
    const CAddinModuleState state;
    OnEvent(id, params);
    return S_OK;
}
