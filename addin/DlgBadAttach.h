// The question asked before a send whose mail has attachments that cannot be signed: it names
// them and asks whether to send without them. IDOK ("Yes") sends, IDCANCEL ("No" or the close
// box) stops; either way the check box says whether to ask again next time.
#pragma once

#include <string>

#include "qbwin/framework.h"
#include "qbwin/framework_controls.h"

inline constexpr unsigned IDD_BAD_ATTACH = 20007;
inline constexpr int IDC_BAD_ATTACH_LIST = 20005;
inline constexpr int IDC_BAD_ATTACH_DONT_SHOW = 20004;
inline constexpr unsigned IDI_WARNING = 20006;

class CDlgBadAttach : public qbwin::CDialog {
public:
    explicit CDlgBadAttach(qbwin::CWnd* parent = nullptr);

    std::string m_strNames;  // the refused display names joined by ","; set before DoModal
    int m_bDontShowAgain = 0;  // set when the dialog closes

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void DoDataExchange(qbwin::CDataExchange* dx) override;

private:
    void ReadDontShowAgain();

    qbwin::CListBox m_List;
    qbwin::CButton m_DontShow;
};
