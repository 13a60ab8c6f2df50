// The login dialog: the user types the account's user name and context identifier, and OK
// proves them with a template listing run step by step in the dialog's status bar. Only a
// good check closes the dialog with IDOK; a failed one shows the failure and leaves the
// dialog open for another try. The server box only labels the account if it is remembered.
#pragma once

#include <string>

#include "PumpOp.h"
#include "qbwin/dialog.h"
#include "qbwin/framework.h"
#include "qbwin/framework_controls.h"

inline constexpr unsigned IDD_LOGIN = 20012;
inline constexpr int IDC_LOGIN_LOGO = 20009;
inline constexpr int IDC_LOGIN_USER = 20010;
inline constexpr int IDC_LOGIN_CONTEXT = 20011;
inline constexpr int IDC_LOGIN_REMEMBER = 20012;
inline constexpr int IDC_LOGIN_SERVER = 20040;

class CDlgLogin : public qbwin::CDialog, public CPumpOp {
public:
    // No owner window; the pump runs on the process-wide session, which must be open.
    CDlgLogin();
    ~CDlgLogin() override;

    std::string m_strUserName;
    std::string m_strContextId;
    int m_bRemember = 0;
    qbwin::CStatic m_Logo;
    qbwin::CComboBox m_ServerBox;
    std::string m_strServer;  // the server box's text at the last OK click

    bool OnInitDialog() override;

protected:
    void DoDataExchange(qbwin::CDataExchange* dx) override;
    void OnPaint() override;
    void OnTimer(qbwin::UINT_PTR id) override;
    void OnDestroy() override;

    qbwin::BOOL OnOpComplete() override;
    void ShowStepError(qbwin::CWnd& dialog, const std::string& details) override;

private:
    qbwin::LRESULT OnPumpStep(qbwin::WPARAM wParam, qbwin::LPARAM lParam);
    void OnBnClickedOk();
    // Selects the server the account was last remembered for, as the options page does.
    void SelectStoredServer();
    void BeginWait();
    void EndWait();

    qbwin::HCURSOR m_hCursorBeforeWait{};
    bool m_bWaiting = false;
};

// The text without the white space around it.
std::string TrimBlanks(const std::string& text);
