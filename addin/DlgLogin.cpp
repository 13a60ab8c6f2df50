/*
 * Proves the typed credentials by running a template listing through the CPumpOp step pump while
 * the dialog stays open. An OK click copies the fields into the operation and starts a run; step
 * messages and timer ticks are then handed to the pump, which reports back through OnOpComplete or
 * ShowStepError. The operation stays the current one between clicks, so a retry reuses it with new
 * credentials. The wait cursor is held from the click until the run's outcome or the dialog's end.
 */
#include "DlgLogin.h"

#include <memory>
#include <vector>

#include "DlgError.h"
#include "DlgProgress.h"
#include "service/TemplateOps.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"
#include "settings/ServerChoice.h"

using namespace qbwin;

namespace {

constexpr const char* kBlanks = " \t\r\n\v\f";

}  // namespace

std::string TrimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    // For " ab " first is 1 and the last non-blank is at 2, so 2 - 1 + 1 = 2 characters are kept.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

CDlgLogin::CDlgLogin() : CDialog(IDD_LOGIN), CPumpOp(g_pWebSvrAPI.get())
{
    MapMessage(kPumpStepMessage, &CDlgLogin::OnPumpStep);
    MapCommand(IDOK, BN_CLICKED, &CDlgLogin::OnBnClickedOk);
}

CDlgLogin::~CDlgLogin()
{
    EndWait();
}

void CDlgLogin::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_LOGIN_USER, m_strUserName);
    DDX_Text(dx, IDC_LOGIN_CONTEXT, m_strContextId);
    DDX_Check(dx, IDC_LOGIN_REMEMBER, m_bRemember);
    DDX_Control(dx, IDC_LOGIN_LOGO, m_Logo);
    DDX_Control(dx, IDC_LOGIN_SERVER, m_ServerBox);
}

bool CDlgLogin::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_Logo.ShowWindow(SW_HIDE);
    SetForegroundWindow();
    CreateStatusBar(*this);
    SelectStoredServer();
    return true;
}

void CDlgLogin::SelectStoredServer()
{
    // The options page's reading of the stored label, so both show the same entry.
    std::vector<std::string> servers;
    for (int i = 0; i < m_ServerBox.GetCount(); ++i)
        servers.push_back(m_ServerBox.GetLBText(i));
    CConfig config;
    m_ServerBox.SetCurSel(ServerEntryFor(servers, StoredServerLabel(config)));
}

void CDlgLogin::OnBnClickedOk()
{
    // The fields are what the check under way proves; another click must not change them.
    if (IsRunning() || !UpdateData(true))
        return;
    const int selected = m_ServerBox.GetCurSel();
    m_strServer = selected < 0 ? std::string() : m_ServerBox.GetLBText(selected);
    if (!CurrentOp()) {
        if (!m_pWebSvrAPI)
            return;
        SetCurrentOp(std::make_unique<OpListTemplates>(m_pWebSvrAPI->m_strOpUrl));
    }
    auto* check = dynamic_cast<OpListTemplates*>(CurrentOp());
    if (!check)
        return;
    BeginWait();
    // Trimmed in the members themselves, so a caller reading them afterwards gets the same text
    // that was checked.
    m_strUserName = TrimBlanks(m_strUserName);
    m_strContextId = TrimBlanks(m_strContextId);
    check->m_Credentials.UserName = m_strUserName;
    check->m_Credentials.ContextIdentifier = m_strContextId;
    // A run that did not start puts the cursor back here instead of leaving it to the completion
    // or failure hook.
    if (FAILED(StartRun(*this)))
        EndWait();
}

LRESULT CDlgLogin::OnPumpStep(WPARAM wParam, LPARAM lParam)
{
    return OnStepMessage(*this, wParam, lParam, 1);
}

void CDlgLogin::OnTimer(UINT_PTR id)
{
    CPumpOp::OnTimer(*this);
    CDialog::OnTimer(id);
}

BOOL CDlgLogin::OnOpComplete()
{
    EndWait();
    return 1;
}

void CDlgLogin::ShowStepError(CWnd& dialog, const std::string& details)
{
    // Restored before the notice opens, so the wait cursor does not stay on through its modal
    // loop.
    EndWait();
    CDlgError notice(&dialog);
    notice.m_strDetails = details;
    notice.DoModal();
}

void CDlgLogin::OnPaint()
{
    if (!PaintLogo(*this, m_Logo))
        CDialog::OnPaint();
}

void CDlgLogin::OnDestroy()
{
    EndWait();
    CDialog::OnDestroy();
}

void CDlgLogin::BeginWait()
{
    // A second call would save the wait cursor itself as the one to restore.
    if (m_bWaiting)
        return;
    m_hCursorBeforeWait = SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
    m_bWaiting = true;
}

void CDlgLogin::EndWait()
{
    if (!m_bWaiting)
        return;
    SetCursor(m_hCursorBeforeWait);
    m_bWaiting = false;
}
