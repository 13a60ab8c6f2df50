#include "PumpOp.h"

#include "AddinModule.h"
#include "Resource.h"
#include "service/WebSvrOp.h"

using namespace qbwin;

void GetProgressPaneRect(RECT* rect, CStatusBar& bar)
{
    const int index = bar.CommandToIndex(kProgressPaneId);
    bar.SetPaneText(index, "");
    bar.GetItemRect(index, rect);
    if (!rect->IsEmpty())
        return;
    RECT client;
    bar.GetClientRect(&client);
    *rect = {client.right, client.top, client.right + 1, client.bottom};
}

void FitProgressToPane(CWnd& window)
{
    if (!IsWindow(window))
        return;
    auto* bar = dynamic_cast<CStatusBar*>(CWnd::FromHandlePermanent(qbwin::GetParent(window)));
    if (!bar)
        return;
    const int index = bar->CommandToIndex(static_cast<UINT>(window.GetDlgCtrlID()));
    if (index < 0)
        return;
    RECT pane;
    bar->GetItemRect(index, &pane);
    window.SetWindowPos(HWND_TOP, pane.left, pane.top, pane.Width(), pane.Height(), 0);
}

CPumpOp::CPumpOp(CWebSvrAPI* api) : m_pWebSvrAPI(api) {}

CPumpOp::~CPumpOp()
{
    DropRelay();
    m_pCurrentOp.reset();
    m_Progress.DestroyWindow();
    m_StatusBar.DestroyWindow();
}

bool CPumpOp::CreateStatusBar(CWnd& dialog)
{
    if (!m_StatusBar.Create(&dialog, WS_CHILD | WS_VISIBLE | CCS_BOTTOM, AFX_IDW_STATUS_BAR))
        return false;
    const UINT panes[] = {kProgressPaneId, kStatusPaneId};
    if (!m_StatusBar.SetIndicators(panes, 2))
        return false;
    RECT client;
    dialog.GetClientRect(&client);
    m_StatusBar.SetPaneInfo(0, kProgressPaneId, SBPS_NORMAL, client.Width() / 2 - 8);
    m_StatusBar.SetPaneInfo(1, kStatusPaneId, SBPS_STRETCH, 0);
    RECT pane;
    GetProgressPaneRect(&pane, m_StatusBar);
    if (!m_Progress.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, pane, &m_StatusBar, static_cast<int>(kProgressPaneId)))
        return false;
    m_Progress.SetRange(0, kProgressSteps);
    m_Progress.SetPos(0);
    RepositionBars(dialog, AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST);
    FitProgressToPane(m_Progress);
    return true;
}

void CPumpOp::SetCurrentOp(std::unique_ptr<CWebSvrOp> op)
{
    // Whatever the old operation still has on its way must not drive the new one.
    DropRelay();
    if (m_hTimerWindow)
        qbwin::KillTimer(m_hTimerWindow, m_nTimerId);
    ++m_nSerial;
    if (m_bRunning || !m_bOk)
        ShowStep("", 0);
    m_bRunning = false;
    m_bStepDue = false;
    m_nStep = -1;
    m_pCurrentOp = std::move(op);
}

HRESULT CPumpOp::StartRun(CWnd& dialog)
{
    if (!m_pCurrentOp)
        return E_POINTER;
    if (m_bRunning)
        return S_FALSE;
    ++m_nSerial;
    MakeRelay(dialog);
    if (!m_hRelay || !dialog.PostMessage(kPumpStepMessage, 0, m_nSerial)) {
        const HRESULT error = HRESULT_FROM_WIN32(GetLastError());
        DropRelay();
        return error;
    }
    m_bRunning = true;
    m_bStepDue = true;
    return S_OK;
}

LRESULT CPumpOp::OnStepMessage(CWnd& dialog, WPARAM wParam, LPARAM lParam, BOOL endDialog)
{
    if (lParam != m_nSerial || !m_bRunning || !m_bStepDue || !m_pCurrentOp || wParam > 5)
        return 0;
    m_bStepDue = false;
    m_nStep = static_cast<int>(wParam);
    return StepDone(dialog, endDialog);
}

LRESULT CPumpOp::StepDone(CWnd& dialog, BOOL endDialog)
{
    if (m_nStep == 0)
        m_bOk = 1;
    const char* caption = m_pCurrentOp->m_Captions[static_cast<std::size_t>(m_nStep)];
    ShowStep(m_bOk ? (caption ? caption : "") : LoadAddinString(IDS_OPERATION_FAILED), m_nStep + 1);
    if (m_nStep != 5) {
        ArmTimer(dialog);
        return 0;
    }
    m_bRunning = false;
    // A failed exchange still posts its end; the failure is shown, and nothing of it is complete.
    if (!m_bOk) {
        ReleaseRequest();
        return 0;
    }
    const LPARAM run = m_nSerial;
    const BOOL complete = OnOpComplete();
    if (run != m_nSerial)
        return 0;  // the hook moved on to another operation or run
    if (!complete) {
        ArmTimer(dialog);
        return 0;
    }
    ReleaseRequest();
    if (endDialog)
        EndDialog(dialog, IDOK);
    return 0;
}

void CPumpOp::OnTimer(CWnd& dialog)
{
    KillTimer(dialog);
    if (!m_pCurrentOp || !m_bRunning || m_bStepDue || m_nStep < 0 || m_nStep > 4)
        return;
    m_bStepDue = true;
    if (!m_pCurrentOp->RunStep(m_nStep, m_hRelay, kPumpStepMessage))
        OnStepFailed(dialog);
}

void CPumpOp::OnStepFailed(CWnd& dialog)
{
    m_bOk = 0;
    m_pCurrentOp->DiscardUpload();
    // A copy: the notice may delete the operation.
    const std::string& error = m_pCurrentOp->m_strError;
    const std::string details = error.empty() ? LoadAddinString(IDS_LOGIN_FAILED) : error;
    const LPARAM run = m_nSerial;
    ShowStepError(dialog, details);
    // The notice's own loop may have ended the run, replaced the operation or started anew.
    if (run != m_nSerial)
        return;
    m_bRunning = false;
    m_bStepDue = false;
    m_nStep = -1;
    ShowStep("", 0);
    ReleaseRequest();
    DropRelay();
}

void CPumpOp::ShowStep(const std::string& text, int position)
{
    m_strStatusText = text;
    m_StatusBar.SetPaneText(1, m_strStatusText, true);
    m_Progress.SetPos(position);
}

void CPumpOp::ArmTimer(CWnd& dialog)
{
    m_hTimerWindow = dialog;
    m_nTimerId = SetTimerOnce(dialog, kPumpTimerId, kPumpStepDelayMs);
}

void CPumpOp::KillTimer(CWnd& dialog)
{
    if (m_nTimerId)
        qbwin::KillTimer(dialog, m_nTimerId);
}

void CPumpOp::ReleaseRequest()
{
    if (m_pCurrentOp)
        m_pCurrentOp->CloseRequest();
}

void CPumpOp::MakeRelay(HWND dialog)
{
    DropRelay();
    const LPARAM run = m_nSerial;
    m_hRelay = CreateWindow([dialog, run](HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kPumpStepMessage)
            return qbwin::SendMessage(dialog, kPumpStepMessage, wParam, run);
        return DefWindowProc(self, message, wParam, lParam);
    });
}

void CPumpOp::DropRelay()
{
    if (m_hRelay && IsWindow(m_hRelay))
        DestroyWindow(m_hRelay);
    m_hRelay = {};
}
