#include "DlgBadAttach.h"

#include <string_view>

using namespace qbwin;

CDlgBadAttach::CDlgBadAttach(CWnd* parent) : CDialog(IDD_BAD_ATTACH, parent) {}

void CDlgBadAttach::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_BAD_ATTACH_LIST, m_List);
    DDX_Control(dx, IDC_BAD_ATTACH_DONT_SHOW, m_DontShow);
}

bool CDlgBadAttach::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Each name goes in at the top, so the list shows the last name first; a trailing ","
    // adds no empty row.
    std::string_view names = m_strNames;
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        m_List.InsertString(0, std::string(names.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        names.remove_prefix(comma + 1);
    }
    return true;
}

void CDlgBadAttach::ReadDontShowAgain() { m_bDontShowAgain = m_DontShow.GetCheck() == BST_CHECKED ? 1 : 0; }

void CDlgBadAttach::OnOK()
{
    ReadDontShowAgain();
    CDialog::OnOK();
}

void CDlgBadAttach::OnCancel()
{
    ReadDontShowAgain();
    CDialog::OnCancel();
}
