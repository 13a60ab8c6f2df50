// The framework loads dialog templates and bitmaps from one module at a time, process-wide. While
// the add-in's code runs on a call from outside (an export, the host calling one of its objects or
// sinks) that module is the add-in library, and the caller's is put back when the call returns,
// so each library in the client's process finds its own dialogs.
#pragma once

#include "AddinModule.h"
#include "qbwin/framework.h"

class CAddinModuleState {
public:
    CAddinModuleState() : m_hPrevious(qbwin::GetResourceModule()) { qbwin::SetResourceModule(AddinModule()); }
    ~CAddinModuleState() { qbwin::SetResourceModule(m_hPrevious); }
    CAddinModuleState(const CAddinModuleState&) = delete;
    CAddinModuleState& operator=(const CAddinModuleState&) = delete;

private:
    qbwin::HINSTANCE m_hPrevious;
};
