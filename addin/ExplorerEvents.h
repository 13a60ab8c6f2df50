// CExplorerEvents: follows the main window's folder switches, to show the explorer's sync
// bar only in task folders (and only when its saved state leaves it visible).
#pragma once

#include <memory>

#include "EventHandler.h"

class CCmdBar;

class CExplorerEvents : public CEventHandler {
public:
    // The creator's bar field, so the sink always sees the bar it has now.
    explicit CExplorerEvents(const std::unique_ptr<CCmdBar>* bar);

    qbwin::HRESULT Attach(qbwin::IUnknown* explorer) override;
    qbwin::HRESULT OnEvent(qbwin::DISPID id, qbwin::DISPPARAMS* params) override;
    qbwin::REFIID GetEventIID() const override;

    virtual void UpdateSyncBar();
    void OnBeforeFolderSwitch(qbwin::IDispatch* newFolder);

    qbwin::LONG FolderType() const { return m_nFolderType; }

private:
    const std::unique_ptr<CCmdBar>* m_ppBar;
    qbwin::LONG m_nFolderType = 0;  // the current folder's DefaultItemType
};
