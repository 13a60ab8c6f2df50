// CPumpOp: runs one service operation step by step inside a dialog that stays responsive.
// Each step runs from a one-shot 25 ms timer; the operation posts the number of its next step
// back, and the pump shows that step's caption in pane 1 of a status bar and the run's
// progress in a bar inside pane 0. A failed step shows the failure and leaves the pump idle
// with the operation still current.
//
// An owner derives from its dialog class and from CPumpOp, calls CreateStatusBar from its
// dialog initialisation, sends its step messages to OnStepMessage and its timer to OnTimer,
// and starts a run with StartRun once an operation is current.
//
// Every run carries a serial in the lParam of its step messages, and the operation posts its
// steps through a window of the run's own that adds it, so a message of a run that is over,
// or of an operation that was replaced, is dropped. Exactly one step message or one tick is
// due at a time; anything else is dropped too.
#pragma once

#include <memory>
#include <string>

#include "qbwin/framework.h"
#include "qbwin/framework_controls.h"

class CWebSvrAPI;
class CWebSvrOp;

inline constexpr qbwin::UINT kPumpStepMessage = qbwin::WM_USER + 100;
inline constexpr qbwin::UINT_PTR kPumpTimerId = 1;
inline constexpr qbwin::UINT kPumpStepDelayMs = 25;
inline constexpr qbwin::UINT kProgressPaneId = 20001;
inline constexpr qbwin::UINT kStatusPaneId = 20002;
inline constexpr int kProgressSteps = 6;

// The progress bar that lives inside a status-bar pane.
class CStatusProgress : public qbwin::CProgressCtrl {
public:
    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CStatusProgress, qbwin::CProgressCtrl>("CStatusProgress");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
};

// The rectangle of pane 20001 (its text emptied), in the bar's client coordinates; when the
// bar has no room for it, a strip one pixel wide just right of the bar, so nothing shows.
void GetProgressPaneRect(qbwin::RECT* rect, qbwin::CStatusBar& bar);
// Lays the window, on top, over the pane of its parent status bar that has its control id.
void FitProgressToPane(qbwin::CWnd& window);

class CPumpOp {
public:
    explicit CPumpOp(CWebSvrAPI* api);
    virtual ~CPumpOp();
    CPumpOp(const CPumpOp&) = delete;
    CPumpOp& operator=(const CPumpOp&) = delete;

    // Once, from the dialog's initialisation; false when a bar cannot be made.
    bool CreateStatusBar(qbwin::CWnd& dialog);

    // Makes the operation current (the pump owns it) and drops whatever run was under way.
    void SetCurrentOp(std::unique_ptr<CWebSvrOp> op);
    CWebSvrOp* CurrentOp() const { return m_pCurrentOp.get(); }
    bool IsRunning() const { return m_bRunning; }

    // Runs the current operation from step 0: S_OK; S_FALSE while a run is under way (the
    // request is ignored); E_POINTER without an operation; the platform's error when the
    // first step message cannot be posted.
    qbwin::HRESULT StartRun(qbwin::CWnd& dialog);

    // The owner's step-message handler; its result is the handler's (0). The end-dialog flag
    // ends the dialog with IDOK after a good run.
    qbwin::LRESULT OnStepMessage(qbwin::CWnd& dialog, qbwin::WPARAM wParam, qbwin::LPARAM lParam, qbwin::BOOL endDialog);
    // The owner's timer handler, before its default processing.
    void OnTimer(qbwin::CWnd& dialog);

    int m_nStep = -1;
    qbwin::UINT_PTR m_nTimerId = 0;
    CWebSvrAPI* m_pWebSvrAPI;  // the process-wide session holder, not owned
    qbwin::CStatusBar m_StatusBar;
    CStatusProgress m_Progress;
    qbwin::BOOL m_bOk = 1;
    std::string m_strStatusText;

protected:
    // After step 5 of a good run. Nonzero: the run is over; zero: the owner goes on itself.
    // The hook may replace the operation or start another run.
    virtual qbwin::BOOL OnOpComplete() = 0;
    // Shows a failed step's details, owned by the dialog; may run a nested modal loop.
    virtual void ShowStepError(qbwin::CWnd& dialog, const std::string& details) = 0;

private:
    qbwin::LRESULT StepDone(qbwin::CWnd& dialog, qbwin::BOOL endDialog);
    void ShowStep(const std::string& text, int position);
    void ArmTimer(qbwin::CWnd& dialog);
    void KillTimer(qbwin::CWnd& dialog);
    void OnStepFailed(qbwin::CWnd& dialog);
    void ReleaseRequest();
    // The window the operation posts its steps to, adding the run's serial on the way.
    void MakeRelay(qbwin::HWND dialog);
    void DropRelay();

    std::unique_ptr<CWebSvrOp> m_pCurrentOp;
    qbwin::HWND m_hRelay{};
    qbwin::HWND m_hTimerWindow{};
    qbwin::LPARAM m_nSerial = 0;
    bool m_bRunning = false;
    bool m_bStepDue = false;  // a step message, not a tick, is what comes next
};
