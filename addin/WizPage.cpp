#include "WizPage.h"

#include "WizSheet.h"

using namespace qbwin;

CWizPage::CWizPage(UINT templateId, int position) : CPropertyPage(templateId), m_nPosition(position) {}

bool CWizPage::OnSetActive()
{
    // The sheet makes this page the active one only after this call returns.
    PostButtonsNow();
    return CPropertyPage::OnSetActive();
}

LRESULT CWizPage::OnWizardNext()
{
    return IsPageComplete() ? CPropertyPage::OnWizardNext() : -1;
}

bool CWizPage::OnWizardFinish()
{
    return IsPageComplete() && OnKillActive() && CPropertyPage::OnWizardFinish();
}

BOOL CWizPage::OnBeforeOp(CWebSvrOp*) { return 1; }
BOOL CWizPage::OnAfterOp(CWebSvrOp*) { return 1; }
BOOL CWizPage::IsPageComplete() { return 1; }

LPARAM CWizPage::WizardButtons()
{
    const bool complete = IsPageComplete() != 0;
    switch (m_nPosition) {
    case kOnlyPage:
        return complete ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH;
    case kFirstPage:
        return complete ? PSWIZB_NEXT : 0;
    case kMiddlePage:
        return complete ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK;
    case kLastPage:
        return complete ? PSWIZB_BACK | PSWIZB_FINISH : PSWIZB_BACK;
    default:
        return -1;
    }
}

bool CWizPage::IsActivePage() const
{
    const CPropertySheet* sheet = m_pSheet;
    return sheet && m_hWnd && sheet->GetSafeHwnd() && sheet->GetActivePage() == this;
}

void CWizPage::PostWizardButtons()
{
    if (IsActivePage())
        PostButtonsNow();
}

void CWizPage::PostButtonsNow()
{
    const LPARAM flags = WizardButtons();
    if (flags >= 0 && m_pSheet && m_pSheet->GetSafeHwnd())
        m_pSheet->PostMessage(PSM_SETWIZBUTTONS, 0, flags);
}
