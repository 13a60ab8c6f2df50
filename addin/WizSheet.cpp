#include "WizSheet.h"

#include <memory>
#include <utility>

#include "AddinModule.h"
#include "DlgError.h"
#include "PgRecips.h"
#include "PgTemp.h"
#include "WizPage.h"
#include "service/TemplateOps.h"
#include "service/WebSvrAPI.h"

using namespace qbwin;

namespace {

// The operation a page runs, given the credentials it is to run under; none for a page that
// runs no operation.
std::unique_ptr<CWebSvrOp> MakePageOp(CWizPage& page, const std::string& url, const CCredentials& credentials)
{
    const auto withCredentials = [&credentials](auto op) -> std::unique_ptr<CWebSvrOp> {
        op->m_Credentials = credentials;
        return op;
    };
    if (const auto* templates = dynamic_cast<CPgTemp*>(&page)) {
        if (!templates->HasListedTemplates())
            return withCredentials(std::make_unique<OpListTemplates>(url));
        return withCredentials(std::make_unique<OpRetrieveTemplateInfo>(url));
    }
    if (dynamic_cast<CPgRecips*>(&page))
        return withCredentials(std::make_unique<OpListParams>(url));
    return nullptr;
}

}  // namespace

CWizSheet::CWizSheet(CCredentials& credentials)
    : CPropertySheet(LoadAddinString(IDS_WIZARD_CAPTION)), CPumpOp(g_pWebSvrAPI.get()), m_Credentials(credentials)
{
    MapMessage(kPumpStepMessage, &CWizSheet::OnPumpStep);
}

INT_PTR CWizSheet::DoModal()
{
    const INT_PTR result = CPropertySheet::DoModal();
    m_pOpPage = nullptr;
    SetCurrentOp(nullptr);
    return result;
}

bool CWizSheet::OnInitDialog()
{
    const bool result = CPropertySheet::OnInitDialog();
    RECT frame;
    GetWindowRect(&frame);
    SetWindowPos(HWND_TOP, 0, 0, frame.Width(), frame.Height() + kStatusBarRoom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CreateStatusBar(*this);
    LinkPages();
    return result;
}

void CWizSheet::LinkPages()
{
    for (int i = 0; i < GetPageCount(); ++i) {
        if (auto* page = dynamic_cast<CWizPage*>(GetPage(i)))
            page->m_pSheet = this;
    }
}

HRESULT CWizSheet::StartPageOp(const std::string& url, CWizPage* page)
{
    if (!page)
        return E_POINTER;
    std::string target = url;
    if (target.empty() && m_pWebSvrAPI)
        target = m_pWebSvrAPI->m_strOpUrl;
    std::unique_ptr<CWebSvrOp> op = MakePageOp(*page, target, m_Credentials);
    if (!op || !page->OnBeforeOp(op.get()))
        return S_FALSE;
    // The operation it replaces, if any, no longer answers the page that asked for it.
    SetCurrentOp(std::move(op));
    m_pOpPage = page;
    const HRESULT hr = StartRun(*this);
    if (FAILED(hr))
        m_pOpPage = nullptr;
    return hr;
}

LRESULT CWizSheet::OnPumpStep(WPARAM step, LPARAM serial)
{
    // The last step leaves the wizard open.
    return OnStepMessage(*this, step, serial, 0);
}

void CWizSheet::OnTimer(UINT_PTR id)
{
    if (id == kPumpTimerId)
        CPumpOp::OnTimer(*this);
    CPropertySheet::OnTimer(id);
}

BOOL CWizSheet::OnOpComplete()
{
    m_StatusBar.SetPaneText(1, "");
    m_Progress.SetPos(0);
    CWizPage* page = std::exchange(m_pOpPage, nullptr);
    return page ? page->OnAfterOp(CurrentOp()) : 1;
}

void CWizSheet::ShowStepError(CWnd& owner, const std::string& details)
{
    CDlgError notice(&owner);
    notice.m_strDetails = details;
    notice.DoModal();
}
