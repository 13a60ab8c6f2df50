#include "ExplorerEvents.h"

#include "CmdBar.h"
#include "MemberValues.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

// ExplorerEvents
const IID IID_ExplorerEvents{0x0006304F, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr DISPID kBeforeFolderSwitch = 0xF003;
constexpr DISPID kSelectionChange = 0xF007;
constexpr LONG kTaskItems = 3;  // olTaskItem

const CEventEntry kExplorerEvents[] = {
    {kBeforeFolderSwitch, 2, "BeforeFolderSwitch"},
    {kSelectionChange, 0, "SelectionChange"},
    {0, 0, nullptr},
};

}  // namespace

CExplorerEvents::CExplorerEvents(const std::unique_ptr<CCmdBar>* bar) : CEventHandler(kExplorerEvents), m_ppBar(bar)
{
}

REFIID CExplorerEvents::GetEventIID() const { return IID_ExplorerEvents; }

HRESULT CExplorerEvents::Attach(IUnknown* explorer) { return Advise(explorer); }

HRESULT CExplorerEvents::OnEvent(DISPID id, DISPPARAMS* params)
{
    if (id == kSelectionChange) {
        UpdateSyncBar();
    } else if (id == kBeforeFolderSwitch) {
        // BeforeFolderSwitch(NewFolder, Cancel): the folder comes first, so last.
        const VARIANT& folder = params->rgvarg[1];
        if (folder.vt == VT_DISPATCH && folder.pdispVal)
            OnBeforeFolderSwitch(folder.pdispVal);
    }
    return S_OK;
}

void CExplorerEvents::OnBeforeFolderSwitch(IDispatch* newFolder)
{
    if (!m_ppBar || !*m_ppBar)
        return;
    Variant type;
    if (FAILED(GetMemberAs(newFolder, u"DefaultItemType", VT_I4, type)))
        return;
    m_nFolderType = type.Get().lVal;
    UpdateSyncBar();
}

void CExplorerEvents::UpdateSyncBar()
{
    if (!m_ppBar || !*m_ppBar)
        return;
    CCmdBarState state;
    state.Visible = 1;  // shown unless a saved state says otherwise
    CConfig config;
    CCmdBarState saved;
    if (SUCCEEDED(config.GetCmdBarState(saved)))
        state = saved;
    (*m_ppBar)->SetVisible(m_nFolderType == kTaskItems && state.Visible != 0);
}
