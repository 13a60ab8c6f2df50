// The send wizard's last page: the document's name and order number, the date it expires and
// an optional password, stored into the sheet's submission record when the page is left.
// The expiry must not lie in the past; a password must be given twice alike.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "WizPage.h"
#include "qbwin/framework_controls.h"

inline constexpr unsigned IDD_WIZ_WORKFLOW = 20024;
inline constexpr int IDC_WORKFLOW_PROTECT = 20025;
inline constexpr int IDC_WORKFLOW_PASSWORD = 20026;
inline constexpr int IDC_WORKFLOW_CONFIRM = 20027;
inline constexpr int IDC_WORKFLOW_DOCUMENT = 20028;
inline constexpr int IDC_WORKFLOW_EXPIRES = 20030;
inline constexpr int IDC_WORKFLOW_ORDER = 20031;
// A new document expires this long after it is sent, unless the user says otherwise.
inline constexpr std::time_t kDefaultExpirySeconds = 2592000;

class CPgWorkflow : public CWizPage {
public:
    CPgWorkflow();

    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CPgWorkflow, CWizPage>("CPgWorkflow");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    bool OnInitDialog() override;
    // Refuses (a beep, the focus on the field) an expiry in the past, a ticked box without a
    // password and a confirmation that differs; otherwise stores the fields.
    bool OnKillActive() override;

    qbwin::CDateTimeCtrl m_Expires;
    qbwin::CButton m_Protect;
    qbwin::CEdit m_Password;
    qbwin::CEdit m_Confirm;
    qbwin::CEdit m_DocumentName;
    qbwin::CEdit m_OrderNumber;

    // The current time; a test sets its own.
    std::function<std::time_t()> m_Now = [] { return std::time(nullptr); };

protected:
    void DoDataExchange(qbwin::CDataExchange* dx) override;

private:
    void OnProtectClicked();
    void EnablePasswords();
    bool Refuse(qbwin::CWnd& field);
};

// The date as the service takes an expiry: "%Y-%m-%d" in local time.
std::string ExpiryText(std::time_t when);
