// Runs one service operation step by step inside its own modal loop, showing the caption of
// the step about to run and, while the request is sent, how much of it has gone.
//
// The exchange starts once the dialog is first erased: a step message (kOpStepMessage) makes
// the dialog show the step and arm a 25 ms one-shot timer, whose tick runs the step; the
// operation posts the next one. DoModal answers 1 after the exchange ended (m_bOk tells
// whether it ran through), IDCANCEL after Cancel, and -1 when the dialog could not open,
// which leaves m_bOk at 0: nothing was sent.
#pragma once

#include <cstdint>
#include <string>

#include "qbwin/framework.h"
#include "qbwin/framework_controls.h"
#include "service/WebSvrOp.h"

inline constexpr unsigned IDD_PROGRESS = 20009;
inline constexpr int IDC_PROGRESS_LOGO = 20009;
inline constexpr int IDC_PROGRESS_BAR = 20007;
inline constexpr int IDC_PROGRESS_TEXT = 20008;
inline constexpr unsigned IDB_LOGO = 20010;
inline constexpr qbwin::UINT kOpStepMessage = qbwin::WM_USER + 1;
inline constexpr qbwin::UINT_PTR kStepTimer = 1;
inline constexpr qbwin::UINT kStepDelayMs = 25;

class CDlgProgress : public qbwin::CDialog {
public:
    CDlgProgress();

    int m_nStep = -1;  // the step about to run; -1 until the first step message
    qbwin::UINT_PTR m_nTimer = 0;
    std::string m_strText;
    qbwin::CProgressCtrl m_Progress;
    CWebSvrOp* m_pOp = nullptr;  // the caller's
    int m_bOk = 0;               // 1 once the exchange ran to its end
    int m_bCancelled = 0;
    qbwin::CStatic m_Logo;

    bool OnInitDialog() override;

protected:
    void DoDataExchange(qbwin::CDataExchange* dx) override;
    bool OnEraseBkgnd(qbwin::HDC dc) override;
    void OnPaint() override;
    void OnTimer(qbwin::UINT_PTR id) override;

private:
    qbwin::LRESULT OnOpStep(qbwin::WPARAM step, qbwin::LPARAM);
    void OnBnClickedCancel();
};

// A dialog's paint: erases what is due, then draws the logo at the top-left corner of the
// hidden control that marks its place. False when the dialog cannot be painted.
bool PaintLogo(qbwin::CWnd& dialog, const qbwin::CWnd& place);

// The bar's position for `sent` of `total` bytes: 0..100, 0 when there is nothing to send.
int UploadPercent(std::uint64_t sent, std::uint64_t total);

// A step caption with up to two numbers (bytes sent, bytes to send) put in for its integer
// conversions, as printf would. The caption is the operation's text, not a format to trust:
// "%%" is a percent sign, and a conversion that is not an integer one, or one past the
// second, stays as written.
std::string FormatStepCaption(const char* caption, std::uint64_t first, std::uint64_t second);
