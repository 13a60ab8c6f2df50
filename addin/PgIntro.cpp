/*
 * Runs the wizard's first page, painting a logo at the place of a hidden static control and
 * copying the check box into m_bDontShowAgain at each click.
 */
#include "PgIntro.h"

#include "DlgProgress.h"

using namespace qbwin;

CPgIntro::CPgIntro() : CWizPage(IDD_WIZ_INTRO, kFirstPage)
{
    MapCommand(IDC_INTRO_DONT_SHOW, BN_CLICKED, &CPgIntro::OnDontShowAgain);
}

void CPgIntro::DoDataExchange(CDataExchange* dx)
{
    CWizPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_INTRO_DONT_SHOW, m_DontShow);
    DDX_Control(dx, IDC_INTRO_LOGO, m_Logo);
}

bool CPgIntro::OnInitDialog()
{
    CWizPage::OnInitDialog();
    // The static only marks where the logo is painted.
    m_Logo.ShowWindow(SW_HIDE);
    return true;
}

void CPgIntro::OnPaint()
{
    // The base class's painting runs only when PaintLogo returns false.
    if (!PaintLogo(*this, m_Logo))
        CWizPage::OnPaint();
}

void CPgIntro::OnDontShowAgain()
{
    m_bDontShowAgain = m_DontShow.GetCheck() == BST_CHECKED ? 1 : 0;
}
