/*
 * Shows a failure's details in a modal notice that lives on the stack until DoModal returns.
 */
#include "DlgError.h"

#include "AddinModule.h"

using namespace qbwin;

CDlgError::CDlgError(CWnd* parent) : CDialog(IDD_ERROR, parent) {}

void CDlgError::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_ERROR_DETAILS, m_strDetails);
    DDX_Control(dx, IDC_ERROR_SENTENCE, m_Sentence);
}

INT_PTR ShowError(const char* text, CWnd* owner)
{
    CDlgError dialog(owner);
    // A null pointer and an empty text both get the string-table sentence.
    dialog.m_strDetails = text && *text ? text : LoadAddinString(IDS_UNKNOWN_FAILURE);
    return dialog.DoModal();
}
