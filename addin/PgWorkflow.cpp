/*
 * Collects the expiry date, an optional password, the document name and the order number on the
 * wizard's last page. OnInitDialog sets the defaults, and the protect box switches the password
 * fields on and off. OnKillActive checks the entries and writes them to the sheet's m_SubmitInfo
 * only after every check has passed, so a refused page leaves that record unchanged.
 */
#include "PgWorkflow.h"

#include "WizSheet.h"
#include "qbwin/msgbox.h"

using namespace qbwin;

std::string ExpiryText(std::time_t when)
{
    std::tm local{};
    // The day is taken in local time, so near midnight it can differ from the UTC day.
    localtime_r(&when, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

CPgWorkflow::CPgWorkflow() : CWizPage(IDD_WIZ_WORKFLOW, kLastPage)
{
    MapCommand(IDC_WORKFLOW_PROTECT, BN_CLICKED, &CPgWorkflow::OnProtectClicked);
}

void CPgWorkflow::DoDataExchange(CDataExchange* dx)
{
    CWizPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_WORKFLOW_EXPIRES, m_Expires);
    DDX_Control(dx, IDC_WORKFLOW_PROTECT, m_Protect);
    DDX_Control(dx, IDC_WORKFLOW_PASSWORD, m_Password);
    DDX_Control(dx, IDC_WORKFLOW_CONFIRM, m_Confirm);
    DDX_Control(dx, IDC_WORKFLOW_DOCUMENT, m_DocumentName);
    DDX_Control(dx, IDC_WORKFLOW_ORDER, m_OrderNumber);
}

bool CPgWorkflow::OnInitDialog()
{
    CWizPage::OnInitDialog();
    // No click has come yet, so the password fields are matched to the box here.
    EnablePasswords();
    m_Expires.SetTime(m_Now() + kDefaultExpirySeconds);
    if (m_pSheet && !m_pSheet->m_strSubject.empty())
        m_DocumentName.SetWindowText(m_pSheet->m_strSubject);
    return true;
}

void CPgWorkflow::OnProtectClicked()
{
    EnablePasswords();
}

void CPgWorkflow::EnablePasswords()
{
    const bool protect = m_Protect.GetCheck() == BST_CHECKED;
    m_Password.EnableWindow(protect);
    m_Confirm.EnableWindow(protect);
}

// The result is false in every case, so a failed check can beep, move the focus and keep the page
// open in one return statement.
bool CPgWorkflow::Refuse(CWnd& field)
{
    MessageBeep(MB_ICONEXCLAMATION);
    field.SetFocus();
    return false;
}

bool CPgWorkflow::OnKillActive()
{
    std::time_t expires = 0;
    // The picker keeps the time of day it was given, so "today" passes only until then.
    if (m_Expires.GetTime(expires) != GDT_VALID || expires < m_Now())
        return Refuse(m_Expires);
    // Both password checks depend on the box, so text left in the disabled fields does not hold
    // the page back.
    const bool protect = m_Protect.GetCheck() == BST_CHECKED;
    const std::string password = m_Password.GetWindowText();
    // A typo here would lock the document with a password nobody knows.
    if (protect && password.empty())
        return Refuse(m_Password);
    if (protect && m_Confirm.GetWindowText() != password)
        return Refuse(m_Confirm);
    if (m_pSheet) {
        CSubmitInfo& record = m_pSheet->m_SubmitInfo;
        record.ExpirationDate = ExpiryText(expires);
        record.DocumentName = m_DocumentName.GetWindowText();
        record.OrderNumber = m_OrderNumber.GetWindowText();
        // Unticked, the page keeps no password from an earlier visit.
        record.Password = protect ? password : std::string();
    }
    return CWizPage::OnKillActive();
}
