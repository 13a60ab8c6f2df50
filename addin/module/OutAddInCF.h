// COutAddInCF: the class factory of the add-in's connection object, made afresh for each
// DllGetClassObject. Its locks and the objects it hands out keep the library loaded.
#pragma once

#include "qbwin/com.h"

class COutAddInCF : public qbwin::IClassFactory {
public:
    COutAddInCF() = default;
    virtual ~COutAddInCF() = default;
    COutAddInCF(const COutAddInCF&) = delete;
    COutAddInCF& operator=(const COutAddInCF&) = delete;

    qbwin::HRESULT QueryInterface(qbwin::REFIID iid, void** out) override;
    qbwin::ULONG AddRef() override;
    qbwin::ULONG Release() override;
    // No aggregation; the new object counts as live once handed out.
    qbwin::HRESULT CreateInstance(qbwin::IUnknown* outer, qbwin::REFIID iid, void** out) override;
    qbwin::HRESULT LockServer(qbwin::BOOL lock) override;

private:
    qbwin::ULONG m_cRef = 0;
};
