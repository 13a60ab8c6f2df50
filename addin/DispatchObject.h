// CDispatchObject: the minimal IDispatch of every event sink, driven by a static table of
// the events the sink accepts. The source fires every event of its interface; the table
// decides which reach OnEvent, and with how many arguments.
#pragma once

#include "qbwin/com.h"

// One accepted event; a table ends with an entry whose name is null.
struct CEventEntry {
    qbwin::DISPID id;
    qbwin::UINT argCount;  // exactly what the source passes
    const char* name;      // for GetIDsOfNames, matched case-sensitively
};

// The table's GetIDsOfNames, shared by every object that dispatches from such a table.
qbwin::HRESULT LookUpEventName(const CEventEntry* table, qbwin::REFIID iid, qbwin::LPOLESTR* names,
                               qbwin::UINT count, qbwin::DISPID* ids);
// The entry of that DISPID, or null.
const CEventEntry* FindEventEntry(const CEventEntry* table, qbwin::DISPID id);

class CDispatchObject : public qbwin::IDispatch {
public:
    explicit CDispatchObject(const CEventEntry* events) : m_pEvents(events) {}
    CDispatchObject(const CDispatchObject&) = delete;
    CDispatchObject& operator=(const CDispatchObject&) = delete;

    // The sink's event interface, IUnknown and IDispatch all give this IDispatch.
    qbwin::HRESULT QueryInterface(qbwin::REFIID iid, void** out) override;
    qbwin::ULONG AddRef() override;
    // The Release that reaches 0 deletes the whole sink.
    qbwin::ULONG Release() override;
    qbwin::HRESULT GetTypeInfoCount(qbwin::UINT* count) override;
    qbwin::HRESULT GetTypeInfo(qbwin::UINT index, qbwin::LCID locale, qbwin::ITypeInfo** out) override;
    qbwin::HRESULT GetIDsOfNames(qbwin::REFIID iid, qbwin::LPOLESTR* names, qbwin::UINT count, qbwin::LCID locale,
                                 qbwin::DISPID* ids) override;
    // An event of the table with its exact argument count runs OnEvent; the answer is then
    // S_OK whatever the handler did, as the sources expect of their sinks.
    qbwin::HRESULT Invoke(qbwin::DISPID id, qbwin::REFIID iid, qbwin::LCID locale, qbwin::WORD flags,
                          qbwin::DISPPARAMS* params, qbwin::VARIANT* result, qbwin::EXCEPINFO* exception,
                          qbwin::UINT* argError) override;

    virtual ~CDispatchObject() = default;
    // The arguments are in rgvarg last first, as automation passes them; their count is
    // the table's.
    virtual qbwin::HRESULT OnEvent(qbwin::DISPID id, qbwin::DISPPARAMS* params) = 0;
    virtual qbwin::REFIID GetEventIID() const = 0;

private:
    qbwin::ULONG m_cRef = 0;
    const CEventEntry* m_pEvents;
};
