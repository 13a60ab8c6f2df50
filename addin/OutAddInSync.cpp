// COutAddIn's sync command: the ribbon's, and the explorer bar's button that runs it.
#include <new>

#include "AddinModule.h"
#include "CmdBar.h"
#include "OutAddIn.h"
#include "Resource.h"
#include "SyncBtn.h"
#include "settings/Config.h"

using namespace qbwin;

HRESULT COutAddIn::SyncClicked()
{
    const std::unique_ptr<CSyncBtn> command(new (std::nothrow) CSyncBtn(0, 0, 0));
    if (!command)
        return E_OUTOFMEMORY;
    command->SetApplication(m_pApplication.Get());
    return RunCommand(*command);  // the command makes its own checks
}

void COutAddIn::CreateExplorerCommandBar()
{
    Variant explorer;
    if (CallMethod(m_pApplication.Get(), u"ActiveExplorer", 0, nullptr, explorer.Put()) != S_OK ||
        !ObjectIn(explorer.Get()) || m_pExplorerBar)
        return;
    m_pExplorerBar = std::make_unique<CCmdBar>();
    if (FAILED(m_pExplorerBar->Create(LoadAddinString(IDS_CMDBAR_NAME), ObjectIn(explorer.Get()))))
        return;
    std::unique_ptr<CSyncBtn> button(new CSyncBtn(IDB_SYNCFACE, IDB_SYNCMASK, IDS_SYNCBTN_CAPTION));
    button->SetApplication(m_pApplication.Get());
    if (FAILED(button->Create(m_pExplorerBar.get(), 0)))
        return;  // the button is still ours, and goes here
    button.release();  // the bar's now
    CConfig config;
    CCmdBarState state;
    if (SUCCEEDED(config.GetCmdBarState(state)))
        state.Apply(m_pExplorerBar->Bar());
    // The explorer sink shows it in task folders.
    m_pExplorerBar->SetVisible(false);
}
