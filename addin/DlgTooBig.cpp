#include "DlgTooBig.h"

CDlgTooBig::CDlgTooBig(qbwin::CWnd* parent) : CDialog(IDD_TOOBIG, parent) {}
